/*
 * Keeps a fingerprint of each message as a blob in reply_prints and sets each message's parent to
 * the Message-ID of the message reply_parents picks for it within its conversation. place() redoes
 * a whole conversation from the database, and place_all() runs it over every conversation.
 * place_added() reuses conversations cached in known_, plus messages that keep() queued in added_
 * during the current packet, and writes only the places a new message can change. begin_packet()
 * must come before each packet so that added_ and placed_now_ start empty, and the cache is
 * dropped when others wrote. Fingerprint memory is held under kPrintBytes, and the cache under
 * kKnownBytes.
 */
#include "archive/reply_places.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "feed/reply_parent.h"
#include "platform/process.h"

namespace pkt {

namespace {

// By date, undated last, then by Message-ID: the budget of the
// fingerprints goes to the same messages whatever order they came in.
constexpr const char* kRows = R"(
SELECT m.id, m.date, m.message_id, m.parent, r.print FROM messages m
LEFT JOIN reply_prints r ON r.id = m.id
WHERE m.conversation = ?1 ORDER BY m.date IS NULL, m.date, m.message_id
)";
// Where only what the new messages can change is placed again: the rows
// alone, ordered here as reply_parents orders them; then the fingerprints
// and the parents of those placed again, one at a time.
constexpr const char* kOrder =
    "SELECT id, date, message_id, parent FROM messages WHERE conversation = ?1";
// Each statement binds a message's row id as ?1; kSetParent and kAddPrint also bind the value to
// write as ?2.
constexpr const char* kPrint = "SELECT print FROM reply_prints WHERE id = ?1";
constexpr const char* kTexts = "SELECT from_name, to_name, text FROM messages WHERE id = ?1";
constexpr const char* kSetParent = "UPDATE messages SET parent = ?2 WHERE id = ?1";
constexpr const char* kAddPrint =
    "INSERT INTO reply_prints(id, print) VALUES (?1, ?2) "
    "ON CONFLICT(id) DO UPDATE SET print = excluded.print";
// Any text is greater than a number: bound to 0, the first conversation.
constexpr const char* kNextConversation =
    "SELECT conversation FROM messages WHERE conversation > ?1 ORDER BY conversation LIMIT 1";

constexpr size_t kPrintHead = 10;  // words before the hashes
// The most a fingerprint counts against kPrintBytes.
constexpr size_t kMostPrint =
    kOwnKept * sizeof(uint32_t) + kQuotedKept * sizeof(ReplyPrint::Quoted);

// Appends V as four bytes, low byte first: 0x01020304 becomes 04 03 02 01.
void put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i) & 0xFF);
}

// Reads the 32-bit word at index WORD (bytes 4*WORD to 4*WORD+3), undoing put32; the caller must
// first check that the blob is that long.
uint32_t get32(std::string_view in, size_t word) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(in[4 * word + i]);
  return v;
}

// The blob is kPrintHead header words, then one word per own hash, then two words per quoted entry
// (hash, then initials).
std::string print_blob(const ReplyPrint& p) {
  std::string out;
  out.reserve(4 * (kPrintHead + p.own.size() + 2 * p.quoted.size()));
  // print_of reads these words back by their index, so their order is the format. Word 7 packs
  // own_shift into its low byte and quoted_shift into the next; words 8 and 9 are the two counts.
  for (uint32_t v : {p.author, p.author_first, p.addressee, p.intro, p.initials_all,
                     p.initials_ends, p.first_initials,
                     uint32_t{p.own_shift} | uint32_t{p.quoted_shift} << 8,
                     static_cast<uint32_t>(p.own.size()),
                     static_cast<uint32_t>(p.quoted.size())}) {
    put32(out, v);
  }
  for (uint32_t h : p.own) put32(out, h);
  for (const ReplyPrint::Quoted& q : p.quoted) {
    put32(out, q.hash);
    put32(out, q.initials);
  }
  return out;
}

// False when the blob is no print (another program's), which is then
// made again.
bool print_of(std::string_view blob, ReplyPrint& p) {
  // Anything shorter than the header, or not whole words, is treated as no print.
  if (blob.size() < 4 * kPrintHead || blob.size() % 4 != 0) return false;
  const size_t own = get32(blob, 8), quoted = get32(blob, 9);
  // The counts must be within the kept bounds and must account for every byte. For example, own 3
  // and quoted 2 need exactly 4*(10+3+4) = 68 bytes.
  if (own > kOwnKept || quoted > kQuotedKept ||
      blob.size() != 4 * (kPrintHead + own + 2 * quoted)) {
    return false;
  }
  p.author = get32(blob, 0);
  p.author_first = get32(blob, 1);
  p.addressee = get32(blob, 2);
  p.intro = get32(blob, 3);
  p.initials_all = get32(blob, 4);
  p.initials_ends = get32(blob, 5);
  p.first_initials = get32(blob, 6);
  p.own_shift = static_cast<uint8_t>(get32(blob, 7) & 0xFF);
  p.quoted_shift = static_cast<uint8_t>(get32(blob, 7) >> 8 & 0xFF);
  p.own.resize(own);
  for (size_t i = 0; i < own; ++i) p.own[i] = get32(blob, kPrintHead + i);
  p.quoted.resize(quoted);
  for (size_t i = 0; i < quoted; ++i) {
    p.quoted[i] = {get32(blob, kPrintHead + own + 2 * i), get32(blob, kPrintHead + own + 2 * i + 1)};
  }
  return true;
}

// "1994-03-14T09:26:52" packed as a DOS date and time, as the message's
// packed date is where it was real; kUndated where the text is no such
// date.
uint32_t packed_iso(std::string_view iso) {
  // Needs the 19 characters of YYYY-MM-DDTHH:MM:SS; the separator characters are not checked.
  if (iso.size() < 19) return kUndated;
  bool digits = true;
  // A non-digit clears `digits` but still feeds the value; that value is thrown away below.
  const auto num = [&](size_t at, size_t n) {
    uint32_t v = 0;
    for (size_t i = at; i < at + n; ++i) {
      if (iso[i] < '0' || iso[i] > '9') digits = false;
      v = v * 10 + static_cast<uint32_t>(iso[i] - '0');
    }
    return v;
  };
  const uint32_t year = num(0, 4), month = num(5, 2), day = num(8, 2);
  const uint32_t hour = num(11, 2), minute = num(14, 2), second = num(17, 2);
  // The DOS date holds the year in 7 bits counted from 1980, so only 1980 through 2107 fit; month
  // and day are not range-checked.
  if (!digits || year < 1980 || year > 2107) return kUndated;
  // Seconds are halved to fit 5 bits. For 1994-03-14T09:26:52 this gives 14<<25 | 3<<21 | 14<<16 |
  // 9<<11 | 26<<5 | 26.
  return (year - 1980) << 25 | month << 21 | day << 16 | hour << 11 | minute << 5 | second / 2;
}

// The row's date and Message-ID ("<HASH@...>") as reply_parents orders
// them, from columns DATE and ID of ST.
void order_of(std::string_view date, std::string_view message_id, ReplyMessage& m) {
  // An empty date (a NULL column) sorts as kUndated.
  m.date = date.empty() ? kUndated : packed_iso(date);
  // The hash is what lies between the first character and '@'; with no '@', the whole rest after
  // the first character is taken.
  const std::string_view hash = message_id.substr(1, message_id.find('@') - 1);
  // At most m.hash.size() bytes are copied; a shorter hash leaves the remaining bytes of m.hash as
  // they were.
  std::copy_n(hash.begin(), std::min(hash.size(), m.hash.size()), m.hash.begin());
}

// DATE and ID are column indexes of ST; a NULL date becomes the empty view, and so kUndated.
void read_order(sqlite3_stmt* st, int date, int id, ReplyMessage& m) {
  order_of(sqlite3_column_type(st, date) == SQLITE_NULL ? std::string_view()
                                                         : column_bytes(st, date),
           column_bytes(st, id), m);
}

}  // namespace

Result ReplyPlaces::fail(std::string_view what) const {
  return database_failure(path_, db_, what);
}

// The upsert statement is prepared on first use only; an existing print for the id is replaced.
Result ReplyPlaces::keep_print(int64_t id, const std::string& blob) {
  if (!add_print_) {
    if (Result r = prepare_sql(path_, db_, kAddPrint, add_print_); r.cannot_run()) return r;
  }
  sqlite3_stmt* st = add_print_.get();
  if (sqlite3_bind_int64(st, 1, id) != SQLITE_OK || bind_bytes(st, 2, blob) != SQLITE_OK) {
    return fail("keeping a fingerprint");
  }
  return write_sql(path_, db_, st, "keeping a fingerprint");
}

// The print is always stored. It is queued in added_ only when the conversation is cached in
// known_, so that place_added can merge it without reading it back. For any other conversation,
// place_added reads every row from the database.
Result ReplyPlaces::keep(int64_t id, const ArchiveMessage& m, std::string_view conversation,
                         std::string_view message_id, std::string_view date) {
  ReplyPrint p = reply_print(m.from, m.to, m.text);
  if (Result r = keep_print(id, print_blob(p)); r.cannot_run()) return r;
  if (known_.find(conversation) == known_.end()) return {};
  Known k;
  k.id = id;
  k.message_id.assign(message_id);
  order_of(date, message_id, k.m);
  k.m.print = std::move(p);
  k.printed = true;
  const auto at = added_.find(conversation);
  (at != added_.end() ? at->second : added_[std::string(conversation)]).push_back(std::move(k));
  return {};
}

// Counts capacities rather than sizes, since capacity is what the cache actually holds against
// kKnownBytes.
size_t ReplyPlaces::known_size(const Conversation& c) {
  size_t size = 0;
  for (const Known& k : c) {
    size += sizeof(Known) + k.message_id.capacity() + k.parent.capacity() +
            k.m.print.own.capacity() * sizeof(k.m.print.own[0]) +
            k.m.print.quoted.capacity() * sizeof(k.m.print.quoted[0]);
  }
  return size;
}

void ReplyPlaces::forget() {
  known_.clear();
  added_.clear();
  placed_now_.clear();
  known_bytes_ = 0;
}

// Rows written by others may differ from the cache, so the whole cache goes. Queued additions and
// the record of conversations placed this packet never outlive a packet.
void ReplyPlaces::begin_packet(bool others_wrote) {
  if (others_wrote) forget();
  added_.clear();
  placed_now_.clear();
}

// rows_ stands for all five statements: once it is set, preparing is skipped.
Result ReplyPlaces::prepare_all() {
  if (rows_) return {};
  using Sql = std::pair<const char*, SqliteStatement*>;
  for (const Sql& q : {Sql{kRows, &rows_}, Sql{kTexts, &texts_}, Sql{kSetParent, &set_parent_},
                       Sql{kOrder, &order_}, Sql{kPrint, &print_}}) {
    if (Result r = prepare_sql(path_, db_, q.first, *q.second); r.cannot_run()) return r;
  }
  return {};
}

// Turns the stored UTF-8 of the row back into code-page bytes before fingerprinting, then stores
// the new print; a missing row counts as a database failure.
Result ReplyPlaces::print_texts(int64_t id, const Cp437& cp, ReplyPrint& p) {
  const Cp437Bytes bytes(cp);
  std::string from, to, text;
  // A character with no byte (a row another program wrote) is kept as
  // it is: it matches itself.
  const auto bytes_of = [&](std::string_view utf8, std::string& out) {
    if (!bytes.of(utf8, out)) out.assign(utf8);
  };
  sqlite3_stmt* texts = texts_.get();
  sqlite3_reset(texts);
  if (sqlite3_bind_int64(texts, 1, id) != SQLITE_OK) return fail("placing the replies");
  bool row = false;
  if (Result e = step_sql(path_, db_, texts, row, "placing the replies"); e.cannot_run()) {
    return e;
  }
  if (!row) return fail("placing the replies");
  bytes_of(column_bytes(texts, 0), from);
  bytes_of(column_bytes(texts, 1), to);
  bytes_of(column_bytes(texts, 2), text);
  sqlite3_reset(texts);
  p = reply_print(from, to, text);
  return keep_print(id, print_blob(p));
}

// Writes only when the parent changes; an empty parent is stored as NULL.
Result ReplyPlaces::set_parent(int64_t id, const std::string& parent, std::string_view was) {
  if (parent == was) return {};
  sqlite3_stmt* set = set_parent_.get();
  const bool bound =
      sqlite3_bind_int64(set, 1, id) == SQLITE_OK &&
      (parent.empty() ? sqlite3_bind_null(set, 2) : bind_utf8(set, 2, parent)) == SQLITE_OK;
  if (!bound) return fail("placing the replies");
  return write_sql(path_, db_, set, "placing the replies");
}

Result ReplyPlaces::place(std::string_view conversation, const Cp437& cp) {
  if (Result r = prepare_all(); r.cannot_run()) return r;
  sqlite3_stmt* st = rows_.get();
  sqlite3_reset(st);
  if (bind_utf8(st, 1, conversation) != SQLITE_OK) return fail("placing the replies");
  struct Row {
    int64_t id;
    std::string message_id;
    std::string parent;  // as stored; empty for NULL
  };
  std::vector<Row> rows;
  std::vector<ReplyMessage> messages;
  std::vector<int64_t> unprinted;  // rows without a fingerprint
  size_t print_bytes = 0;
  // Every row of the conversation is read in kRows order; the prints that are missing or
  // unreadable are noted by index and made after the read ends.
  for (bool row = true;;) {
    if (Result r = step_sql(path_, db_, st, row, "placing the replies"); r.cannot_run()) return r;
    if (!row) break;
    ReplyMessage m;
    read_order(st, 1, 2, m);
    if (sqlite3_column_type(st, 4) == SQLITE_NULL || !print_of(column_bytes(st, 4), m.print)) {
      unprinted.push_back(static_cast<int64_t>(messages.size()));
    }
    messages.push_back(std::move(m));
    rows.push_back({sqlite3_column_int64(st, 0), std::string(column_bytes(st, 2)),
                    std::string(column_bytes(st, 3))});
  }
  sqlite3_reset(st);
  for (int64_t at : unprinted) {
    const size_t i = static_cast<size_t>(at);
    if (Result r = print_texts(rows[i].id, cp, messages[i].print); r.cannot_run()) return r;
  }
  // The budget is spent in row order. A print that would pass kPrintBytes loses its hashes, but a
  // later, smaller one may still fit.
  for (ReplyMessage& m : messages) {
    ReplyPrint& p = m.print;
    const size_t size = p.own.size() * sizeof(p.own[0]) + p.quoted.size() * sizeof(p.quoted[0]);
    if (print_bytes + size > kPrintBytes) {
      p.own = {};
      p.quoted = {};
    } else {
      print_bytes += size;
    }
  }
  // parents[i] is an index into the same order as rows, or negative for no parent, which stores
  // NULL.
  const std::vector<int32_t> parents = reply_parents(messages);
  const std::string none;
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& parent =
        parents[i] < 0 ? none : rows[static_cast<size_t>(parents[i])].message_id;
    if (Result r = set_parent(rows[i].id, parent, rows[i].parent); r.cannot_run()) return r;
  }
  return {};
}

// A cached conversation is taken out of known_, and its bytes uncounted; it returns there only at
// the end, if it is whole and fits. Otherwise the rows come from kOrder with no prints, so printed
// stays false.
Result ReplyPlaces::place_added(std::string_view conversation, int64_t first_new,
                                const Cp437& cp) {
  if (Result r = prepare_all(); r.cannot_run()) return r;
  Conversation rows;
  if (const auto known = known_.find(conversation); known != known_.end()) {
    known_bytes_ -= known_size(known->second);
    rows = std::move(known->second);
    known_.erase(known);
    if (const auto added = added_.find(conversation); added != added_.end()) {
      for (Known& k : added->second) rows.push_back(std::move(k));
      added_.erase(added);
    }
  } else {
    sqlite3_stmt* st = order_.get();
    sqlite3_reset(st);
    if (bind_utf8(st, 1, conversation) != SQLITE_OK) return fail("placing the replies");
    for (bool row = true;;) {
      if (Result r = step_sql(path_, db_, st, row, "placing the replies"); r.cannot_run()) {
        return r;
      }
      if (!row) break;
      Known k;
      k.id = sqlite3_column_int64(st, 0);
      k.message_id.assign(column_bytes(st, 2));
      k.parent.assign(column_bytes(st, 3));
      read_order(st, 1, 2, k.m);
      rows.push_back(std::move(k));
    }
    sqlite3_reset(st);
  }
  // Past this count, full prints could exceed kPrintBytes, so the whole conversation goes to
  // place(), which budgets them.
  if (rows.size() > kPrintBytes / kMostPrint) return place(conversation, cp);

  // The messages by place, as reply_parents orders them (their hashes
  // differ).
  const size_t n = rows.size();
  std::vector<size_t> order(n);
  for (size_t i = 0; i < n; ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const ReplyMessage& x = rows[a].m;
    const ReplyMessage& y = rows[b].m;
    return x.date != y.date ? x.date < y.date : x.hash < y.hash;
  });
  // Rows whose id is at least first_new count as new.
  const auto is_new = [&](size_t place) { return rows[order[place]].id >= first_new; };
  // A place is placed again when it or one of its candidates is new;
  // every place is when the first is.
  std::vector<bool> again(n, false);
  // For example, with a new message at place 5, places 5 through 5+kConsidered are placed again; a
  // new message at place 0 makes every place be placed again.
  const bool all = n > 0 && is_new(0);
  size_t last_new = 0;  // the latest new place so far past the first; 0: none
  for (size_t j = 0; j < n; ++j) {
    if (j > 0 && is_new(j)) last_new = j;
    again[j] = all || (last_new > 0 && last_new + kConsidered >= j);
  }
  // The fingerprints those look at: the first's and each one's
  // candidates'; the others' stay empty, and their parents unused.
  bool whole = true;
  sqlite3_stmt* print = print_.get();
  // Walking from the end, next_again is the nearest place placed again at or after k. Place k
  // needs its print when it is place 0, or lies within kConsidered before such a place. A print
  // left unloaded marks the rows as not whole.
  for (size_t k = n, next_again = 0, seen = 0; k-- > 0;) {
    if (again[k]) {
      next_again = k;
      seen = 1;
    }
    Known& r = rows[order[k]];
    if (r.printed) continue;
    if (k != 0 && !(seen && next_again - k <= kConsidered)) {
      whole = false;
      continue;
    }
    sqlite3_reset(print);
    if (sqlite3_bind_int64(print, 1, r.id) != SQLITE_OK) return fail("placing the replies");
    bool row = false;
    if (Result e = step_sql(path_, db_, print, row, "placing the replies"); e.cannot_run()) {
      return e;
    }
    // A stored print is used when it is readable; otherwise it is made from the texts and stored.
    r.printed = row && sqlite3_column_type(print, 0) != SQLITE_NULL &&
                print_of(column_bytes(print, 0), r.m.print);
    sqlite3_reset(print);
    if (!r.printed) {
      if (Result e = print_texts(r.id, cp, r.m.print); e.cannot_run()) return e;
      r.printed = true;
    }
  }

  std::vector<ReplyMessage> messages(n);
  // The prints are moved out and back rather than copied; parents then index rows as rows are
  // ordered, not as the places are.
  for (size_t i = 0; i < n; ++i) messages[i] = std::move(rows[i].m);
  const std::vector<int32_t> parents = reply_parents(messages);
  for (size_t i = 0; i < n; ++i) rows[i].m = std::move(messages[i]);
  const std::string none;
  for (size_t j = 0; j < n; ++j) {
    if (!again[j]) continue;
    Known& r = rows[order[j]];
    const std::string& parent =
        parents[order[j]] < 0 ? none : rows[static_cast<size_t>(parents[order[j]])].message_id;
    if (Result e = set_parent(r.id, parent, r.parent); e.cannot_run()) return e;
    // Keeps the cached parent equal to what is now stored, so a later set_parent compares against
    // the truth.
    r.parent = parent;
  }

  // Rows with unloaded prints are not cached, since a later call would use their empty
  // fingerprints.
  if (!whole) return {};
  const size_t size = known_size(rows);
  // Conversations not placed in this packet are evicted first. If room is still lacking, this one
  // is simply not cached.
  if (known_bytes_ + size > kKnownBytes) {
    // Those placed in this packet are the likeliest to be added to next.
    for (auto k = known_.begin(); k != known_.end();) {
      if (placed_now_.count(k->first)) {
        ++k;
        continue;
      }
      known_bytes_ -= known_size(k->second);
      k = known_.erase(k);
    }
    if (known_bytes_ + size > kKnownBytes) return {};
  }
  known_bytes_ += size;
  placed_now_.emplace(conversation);
  known_.emplace(std::string(conversation), std::move(rows));
  return {};
}

// Walks the conversations in ascending order, each step binding the last conversation placed; 0 as
// the first bound sorts below every text.
Result ReplyPlaces::place_all(const Cp437& cp) {
  if (Result r = prepare_sql(path_, db_, kNextConversation, next_conversation_); r.cannot_run()) {
    return r;
  }
  sqlite3_stmt* next = next_conversation_.get();
  if (sqlite3_bind_int(next, 1, 0) != SQLITE_OK) return fail("placing the replies");
  for (std::string conversation;;) {
    bool row = false;
    if (Result r = step_sql(path_, db_, next, row, "placing the replies"); r.cannot_run()) {
      return r;
    }
    if (!row) return {};
    conversation.assign(column_bytes(next, 0));
    // A statement must be reset before it can be rebound, and the reset also ends this step before
    // place() writes.
    sqlite3_reset(next);
    if (Result r = place(conversation, cp); r.cannot_run()) return r;
    // Checked after each whole conversation, so the conversations already placed stay placed.
    if (interrupt_requested()) return {Verdict::kCannotRun, "interrupted"};
    if (bind_utf8(next, 1, conversation) != SQLITE_OK) return fail("placing the replies");
  }
}

}  // namespace pkt
