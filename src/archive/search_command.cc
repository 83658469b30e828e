#include "archive/search_command.h"

#include <vector>

#include "formats/bytes.h"
#include "forms/json_line.h"
#include "forms/list_line.h"
#include "forms/status_flags.h"
#include "forms/text_out.h"
#include "feed/archive_message.h"
#include "archive/index_vocabulary.h"
#include "archive/near_words.h"
#include "archive/search_deadline.h"
#include "archive/sqlite_archive.h"
#include "keys/dos_date.h"

namespace pkt {

namespace {

// The database holds the texts as UTF-8 already, as list writes them
// through the table. Anyone may have written it, though: what is not
// well-formed UTF-8, and control characters, are escaped.
void put_text(Output& out, std::string_view text) { put_quoted_utf8(out, text); }

// Whether `text` has the form of `shape`, where '9' stands for a digit and
// 'F' for an upper-case hexadecimal digit.
bool has_shape(std::string_view text, std::string_view shape) {
  if (text.size() != shape.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool digit = c >= '0' && c <= '9';
    if (shape[i] == '9' ? !digit
        : shape[i] == 'F' ? !digit && !(c >= 'A' && c <= 'F')
                          : c != shape[i]) {
      return false;
    }
  }
  return true;
}

// The date as list writes it: an old packet's from its date text, which
// packing rounds down to an even second; a new packet's from the packed
// date ("1994-03-14T09:26:52" in the database). A date of another form is
// none: it is shown as stored, quoted.
bool list_date(const ArchiveHit& h, std::string& date) {
  if (h.kind == "old") return format_old_date(as_bytes(h.stored_date), date);
  if (!h.date || !has_shape(*h.date, "9999-99-99T99:99:99")) return false;
  date = *h.date;
  date[10] = ' ';
  return true;
}

// The snippet on one line: runs of blanks and line ends as one blank, at
// most kSnippetCharacters characters, in runs of text that are matched
// words or not. What the runs hold is escaped where they are written.
constexpr size_t kSnippetCharacters = 160;

struct SnippetRun {
  std::string text;
  bool match = false;
};

std::vector<SnippetRun> snippet_runs(std::string_view snippet) {
  std::vector<SnippetRun> runs(1);
  size_t characters = 0;
  bool blank = false;  // a blank is owed before the next character
  for (size_t at = 0; at < snippet.size();) {
    const std::string_view rest = snippet.substr(at);
    if (rest.starts_with(kMatchBegin) || rest.starts_with(kMatchEnd)) {
      const bool match = rest.starts_with(kMatchBegin);
      // A blank before a match stands outside it.
      if (match && blank && !runs.back().text.empty()) {
        runs.back().text += ' ';
        ++characters;
        blank = false;
      }
      runs.push_back({{}, match});
      at += match ? kMatchBegin.size() : kMatchEnd.size();
      continue;
    }
    const auto b = static_cast<uint8_t>(snippet[at]);
    if (b == ' ' || b == '\t' || b == '\n' || b == '\r') {
      blank = characters > 0;
      ++at;
      continue;
    }
    if (characters == kSnippetCharacters) {
      runs.push_back({"\xE2\x80\xA6", false});  // …
      break;
    }
    if (blank) {
      runs.back().text += ' ';
      ++characters;
      blank = false;
    }
    // A character: its lead byte and the continuation bytes after it (a
    // byte outside UTF-8 counts as one, and is escaped when written).
    size_t end = at + 1;
    while (end < snippet.size() && (static_cast<uint8_t>(snippet[end]) & 0xC0) == 0x80 &&
           end - at < 4) {
      ++end;
    }
    runs.back().text += snippet.substr(at, end - at);
    at = end;
    ++characters;
  }
  return runs;
}

// Under a hit's line, four blanks in; the matched words in bold (ANSI) on
// a terminal.
void put_snippet(Output& out, std::string_view snippet, bool bold) {
  out.put("    ");
  for (const SnippetRun& run : snippet_runs(snippet)) {
    if (run.text.empty()) continue;
    if (bold && run.match) out.put("\x1b[1m");
    put_utf8_text(out, run.text);
    if (bold && run.match) out.put("\x1b[0m");
  }
  out.put('\n');
}

std::string snippet_text(std::string_view snippet) {
  std::string text;
  for (const SnippetRun& run : snippet_runs(snippet)) text += run.text;
  return text;
}

void put_hit(Output& out, const ArchiveHit& h, bool bold) {
  const bool is_new = h.kind == "new";
  put_text(out, h.path);
  out.put("  ");
  const ListLine line = {.number = h.number,
                         .status = static_cast<uint8_t>(h.status),
                         .size = h.size,
                         .is_new = is_new};
  const std::string* const texts[] = {&h.from, &h.to, &h.subject, &h.conference};
  static_assert(std::size(texts) == std::size(kListTexts));
  put_list_line(
      out, line,
      [&] {
        std::string date;
        if (list_date(h, date)) {
          out.put(date);
        } else if (is_new && has_shape(h.stored_date, "0xFFFFFFFF")) {
          out.put(h.stored_date);
        } else {
          put_text(out, h.stored_date);
        }
      },
      [&](size_t i) { put_text(out, *texts[i]); });
  put_snippet(out, h.snippet, bold);
}

void put_hit_json(Output& out, const ArchiveHit& h, const Cp437& cp) {
  JsonLine line(out, cp);
  line.plain("packet", h.path);
  line.number("message", h.number);
  line.plain("DATE", h.stored_date);
  if (std::string date; list_date(h, date)) {
    line.plain("date", date);
  } else {
    line.null("date");
  }
  line.plain("INFO[1]", h.from);
  line.plain("INFO[2]", h.to);
  line.plain("SUBJECT", h.subject);
  line.plain("CONFERENCE", h.conference);
  line.number("STATUS", h.status);
  put_status_flags(line, static_cast<uint8_t>(h.status));
  line.number("RECORDS", h.size);
  line.plain("snippet", snippet_text(h.snippet));
  line.end();
}

Result took_too_long(std::chrono::milliseconds bound) {
  return {Verdict::kCannotRun, "search: the query took more than " +
                                   std::to_string(bound.count()) +
                                   " ms and was stopped: narrow it (fewer words, fewer OR, "
                                   "word* with more letters)"};
}

// Refuses a query whose prefixes begin words in more places than
// `most`. Reads no more of the index than that itself: the weighing stops
// as soon as the sum is past it.
Result weigh_prefixes(IndexVocabulary& vocabulary, const SqlQuery& sql, int64_t most,
                      const std::string& path) {
  int64_t places = 0;
  for (const std::string& prefix : sql.prefixes) {
    int64_t words = 0, own = 0;
    if (!vocabulary.under_prefix(prefix, most - places + 1, words, own)) {
      return {Verdict::kCannotRun, path + ": searching: reading the index's words failed"};
    }
    places += own;
    if (places <= most) continue;
    const std::string bound = "a search reads at most " + std::to_string(most);
    if (own > most) {
      return {Verdict::kCannotRun, "search: the words that begin with '" + prefix +
                                       "' stand in more than " + std::to_string(most) +
                                       " places of messages (" + bound +
                                       "): give it more letters"};
    }
    return {Verdict::kCannotRun, "search: the words that the query's word* begin stand in "
                                 "more than " + std::to_string(most) + " places of messages (" +
                                 bound + "): fewer of them, or more letters"};
  }
  return {};
}

// "nothing found", and for each word of the query the index does not
// hold, the nearest it does. The look is bounded in time as the search
// is; what it has not found by then is left out.
void say_nothing_found(SqliteArchive& archive, const SqlQuery& sql,
                       std::chrono::milliseconds bound, Output& notes) {
  std::string near;
  IndexVocabulary vocabulary;
  SearchDeadline deadline(archive.connection(), bound);
  size_t looked = 0;
  if (!sql.words.empty() && vocabulary.open(archive.connection())) {
    for (const std::string& word : sql.words) {
      bool held = true;
      if (word.size() < kNearShortest || !vocabulary.holds(word, held) || held) continue;
      if (++looked > kWordsGuessed) break;
      // Words of at most two edits share their first or second letter with
      // it, but for a first letter changed: those are not looked through,
      // which would read the whole index.
      NearWords nearest(word);
      auto offer = [&](std::string_view term, int64_t messages) {
        nearest.offer(term, messages);
        return true;
      };
      bool read = vocabulary.each_under(word.substr(0, 1), offer);
      if (read && word.size() > 1 && word[1] != word[0]) {
        read = vocabulary.each_under(word.substr(1, 1), offer);
      }
      const std::vector<std::string> found = nearest.nearest();
      if (!read || found.empty()) continue;
      near += near.empty() ? " (perhaps " : "; ";
      for (size_t i = 0; i < found.size(); ++i) {
        near += (i == 0 ? "" : i + 1 == found.size() ? " or " : ", ") + found[i];
      }
      near += " for " + word;
    }
  }
  notes.put("pktdump: search: nothing found");
  if (!near.empty()) put_utf8_text(notes, near + ")");
  notes.put('\n');
  notes.flush();
}

}  // namespace

Result search_archive(const std::string& db, std::string_view query,
                      const SearchOptions& options, const Cp437& cp, Output& out,
                      Output& notes) {
  SqlQuery sql;
  std::string error;
  if (!translate_query(query, sql, error)) return {Verdict::kCannotRun, "search: " + error};
  SqliteArchive archive;
  if (Result r = archive.open(db, false); r.cannot_run()) return r;
  int64_t shown = 0, total = 0;
  auto put = [&](const ArchiveHit& h) {
    if (options.json) {
      put_hit_json(out, h, cp);
    } else {
      put_hit(out, h, options.bold);
    }
    ++shown;
  };
  {
    SearchDeadline deadline(archive.connection(), options.bound);
    if (!sql.prefixes.empty()) {
      IndexVocabulary vocabulary;
      if (!vocabulary.open(archive.connection())) {
        return {Verdict::kCannotRun, db + ": searching: the index's words cannot be read"};
      }
      if (Result r = weigh_prefixes(vocabulary, sql, options.prefix_places, db);
          r.cannot_run()) {
        return deadline.passed() ? took_too_long(options.bound) : r;
      }
    }
    if (Result r = archive.search(sql, options.order, options.limit, put, total);
        r.cannot_run()) {
      return deadline.passed() ? took_too_long(options.bound) : r;
    }
  }
  if (const int64_t more = total - shown; more > 0) {
    if (options.json) {
      JsonLine line(out, cp);
      line.plain("kind", "more");
      line.number("count", more);
      line.end();
    } else {
      out.put(std::to_string(more) + " more match; --limit " + std::to_string(total) +
              " shows them all\n");
    }
  }
  if (shown == 0) {
    say_nothing_found(archive, sql, options.bound, notes);
    return {Verdict::kProblems, {}};
  }
  return {};
}

}  // namespace pkt
