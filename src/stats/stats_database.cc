/*
 * Tallies a database written by export sqlite with one read-only query over the messages table in
 * id order. Each row's texts go back to code page 437, its date and message id are reshaped to
 * what the packet reader gives, and the row is handed to StatsTally::add. Cp437Back is built once
 * from the table's 256 entries and then looked up per character.
 */
#include "stats/stats_database.h"

#include <sqlite3.h>

#include <unordered_map>

#include "archive/sqlite_db.h"

namespace pkt {

namespace {

constexpr const char* kMessages =
    "SELECT conference, from_name, subject, message_id, date, length(text)"
    " FROM messages ORDER BY id";

// UTF-8 back to code page 437: each character the byte that gives it.
class Cp437Back {
 public:
  // Where two bytes give the same UTF-8 text, the later byte overwrites the earlier one in the
  // map.
  explicit Cp437Back(const Cp437& cp) {
    for (unsigned b = 0; b < 256; ++b) bytes_[std::string(cp.of(static_cast<uint8_t>(b)))] = static_cast<uint8_t>(b);
  }

  std::string operator()(std::string_view text) const {
    std::string out;
    for (size_t i = 0; i < text.size();) {
      const auto lead = static_cast<uint8_t>(text[i]);
      // The character's length comes from its lead byte: 0xC3 gives 2, 0xE2 gives 3, and any byte
      // from 0x80 to 0xDF is taken as a two-byte lead.
      const size_t n = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
      const auto it = bytes_.find(std::string(text.substr(i, n)));
      // A sequence that no byte of the table gives becomes one '?'.
      out += it == bytes_.end() ? '?' : static_cast<char>(it->second);
      i += n;
    }
    return out;
  }

 private:
  std::unordered_map<std::string, uint8_t> bytes_;
};

std::string column(sqlite3_stmt* st, int i) {
  const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
  // A NULL column gives an empty string; the byte count keeps the whole text rather than stopping
  // at a NUL.
  return text ? std::string(text, static_cast<size_t>(sqlite3_column_bytes(st, i))) : "";
}

// "1994-03-14T09:26:52" as stats shows a date; anything else is no date.
std::string shown_date(std::string iso) {
  static constexpr std::string_view kShape = "9999-99-99T99:99:99";
  // '9' in the shape stands for any digit and every other character must match, so
  // "1994-03-14T09:26:52" passes while a zoned or fractional time is no date.
  if (iso.size() != kShape.size()) return {};
  for (size_t i = 0; i < iso.size(); ++i) {
    const bool digit = iso[i] >= '0' && iso[i] <= '9';
    if (kShape[i] == '9' ? !digit : iso[i] != kShape[i]) return {};
  }
  // The T becomes a blank: "1994-03-14 09:26:52".
  iso[10] = ' ';
  return iso;
}

// "<HASH@pktconv.invalid>": the hash.
std::string_view hash_of_id(std::string_view id) {
  const size_t at = id.find('@');
  // "<AB12@x>" gives "AB12"; an id without a leading '<' or without '@' is counted whole.
  return id.starts_with('<') && at != std::string_view::npos ? id.substr(1, at - 1) : id;
}

}  // namespace

Result tally_database(const std::string& path, const Cp437& cp, StatsTally& t) {
  SqliteDb db;
  if (Result r = open_database(path, SQLITE_OPEN_READONLY, db); r.cannot_run()) return r;
  SqliteStatement st;
  if (Result r = prepare_sql(path, db.get(), kMessages, st); r.cannot_run()) return r;
  const Cp437Back back(cp);
  for (bool row = true;;) {
    if (Result r = step_sql(path, db.get(), st.get(), row, "reading the messages");
        r.cannot_run()) {
      return r;
    }
    if (!row) break;
    const std::string conference = back(column(st.get(), 0));
    const std::string from = back(column(st.get(), 1));
    const std::string subject = back(column(st.get(), 2));
    // Kept in a named string because hash_of_id returns a view into it, which must live until add
    // has taken it.
    const std::string id = column(st.get(), 3);
    const std::string date = shown_date(column(st.get(), 4));
    t.add({conference, from, subject, hash_of_id(id), date, sqlite3_column_int64(st.get(), 5)});
  }
  return {};
}

}  // namespace pkt
