#include "export/search_command.h"

#include "formats/bytes.h"
#include "dump/json_line.h"
#include "dump/text_out.h"
#include "export/archive_message.h"
#include "export/sqlite_archive.h"
#include "keys/dos_date.h"
#include "read/problem.h"
#include "read/record_fields.h"

namespace pkt {

namespace {

// The database holds the texts as UTF-8 already: quoted without a table,
// their bytes come out as list writes them through one.
void put_text(Output& out, std::string_view text) { put_quoted(out, as_bytes(text), nullptr); }

// The date as list writes it: an old packet's from its date text, which
// packing rounds down to an even second; a new packet's from the packed
// date ("1994-03-14T09:26:52" in the database).
bool list_date(const ArchiveHit& h, std::string& date) {
  if (h.kind == "old") return format_old_date(as_bytes(h.stored_date), date);
  if (!h.date) return false;
  date = *h.date;
  if (date.size() > 10 && date[10] == 'T') date[10] = ' ';
  return true;
}

// The snippet on one line: blanks and line ends as one blank, control
// characters as \xHH, at most kSnippetCharacters characters, the matched
// words in bold or plain.
constexpr size_t kSnippetCharacters = 160;

std::string snippet_line(std::string_view snippet, bool bold) {
  std::string out;
  size_t characters = 0;
  bool in_match = false;
  bool blank = false;
  for (size_t at = 0; at < snippet.size();) {
    if (snippet.substr(at).starts_with(kMatchBegin) || snippet.substr(at).starts_with(kMatchEnd)) {
      in_match = snippet.substr(at).starts_with(kMatchBegin);
      // A blank before a match stands outside the bold.
      if (in_match && blank) {
        out += ' ';
        ++characters;
        blank = false;
      }
      if (bold) out += in_match ? "\x1b[1m" : "\x1b[0m";
      at += in_match ? kMatchBegin.size() : kMatchEnd.size();
      continue;
    }
    const auto b = static_cast<uint8_t>(snippet[at]);
    if (b == ' ' || b == '\t' || b == '\n' || b == '\r') {
      blank = !out.empty();
      ++at;
      continue;
    }
    if (characters == kSnippetCharacters) {
      out += "\xE2\x80\xA6";  // …
      break;
    }
    if (blank) {
      out += ' ';
      ++characters;
      blank = false;
    }
    if (b < 0x20 || b == 0x7F) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
      ++at;
    } else {
      // A whole UTF-8 character.
      const size_t length = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
      out += snippet.substr(at, length);
      at += length;
    }
    ++characters;
  }
  if (bold && in_match) out += "\x1b[0m";
  return out;
}

void put_hit(Output& out, const ArchiveHit& h, bool bold) {
  const bool is_new = h.kind == "new";
  put_text(out, h.path);
  out.put("  ");
  out.put_number(h.number);
  out.put("  ");
  std::string date;
  if (list_date(h, date)) {
    out.put(date);
  } else if (is_new) {
    out.put(h.stored_date);
  } else {
    put_text(out, h.stored_date);
  }
  for (const std::string* text : {&h.from, &h.to, &h.subject, &h.conference}) {
    out.put("  ");
    put_text(out, *text);
  }
  out.put("  ");
  out.put(status_names(static_cast<uint8_t>(h.status)));
  out.put("  ");
  out.put(counted(h.size, is_new ? "byte" : "line"));
  out.put('\n');
  out.put("    ");
  out.put(snippet_line(h.snippet, bold));
  out.put('\n');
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
  line.key("flags");
  out.put('[');
  bool first = true;
  for (const StatusBit& bit : status_bits()) {
    if (!(h.status & bit.value)) continue;
    if (!first) out.put(',');
    first = false;
    put_json_plain(out, bit.name);
  }
  out.put(']');
  line.number("RECORDS", h.size);
  line.plain("snippet", snippet_line(h.snippet, false));
  line.end();
}

}  // namespace

Result search_archive(const std::string& db, std::string_view query,
                      const SearchOptions& options, const Cp437& cp, Output& out) {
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
  if (Result r = archive.search(sql, options.order, options.limit, put, total); r.cannot_run()) {
    return r;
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
  return {shown == 0 ? Verdict::kProblems : Verdict::kAllWell, {}};
}

}  // namespace pkt
