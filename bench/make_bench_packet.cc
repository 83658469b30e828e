// make_bench_packet [--messages N] [--records N] [--seed S] [--text DIR]
//                   [--in-order] BASE
//
// Writes a large old packet, BASE.PTO and BASE.DTO, for the benchmark (see
// bench/run.sh). The text is real: the fortune files in DIR (by default
// Debian's /usr/share/games/fortunes), read in sorted name order and laid
// into line records the way a DOS editor stored a message: one text line a
// record ending in the line-break mark (character 1), a line too long for
// one record split over several (the first ones without the mark, 127
// characters each), quoted replies ("> "), rulers of '=' and '-', blank
// lines, signature lines carrying the tag texts, some trailing blanks and a
// few characters 254 and 255.
//
// The line file is a run of message bodies of 5 to 80 records each, back to
// back, --records in all (default 13/10 of --messages, at least 400). WHERE
// is a 16-bit word, so only the bodies that begin within the first 65,536
// records can be addressed; each of the --messages pointer records (default
// 100,000) names one of them, picked at random, so bodies are shared by
// many messages and the ranges overlap. Records past the last addressable
// body are never read.
//
// --in-order writes a packet as a mail program wrote one, message by
// message: each body's line records right after the previous message's,
// 3 to 36 records each, and as many messages (at most --messages) as fit
// in the 65,536 records WHERE can address; --records is not used. An
// archive is many such packets, one a seed.
//
// Everything is deterministic: the same seed, sizes and text files give the
// same bytes (std::mt19937 with an explicit seed, and a rejection helper of
// our own instead of std::uniform_int_distribution, whose output is left to
// the library). A summary goes to standard output as key=value lines.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "formats/tags.h"

namespace {

using Lines = std::vector<std::string>;

constexpr size_t kMaxText = 127;   // characters of a line record
constexpr uint32_t kMinBody = 5;   // records of a message body
constexpr uint32_t kMaxBody = 80;
constexpr uint32_t kAddressable = 65536;  // WHERE is a word
constexpr uint32_t kMinInOrderBody = 3;   // records of an in-order body
constexpr uint32_t kMaxInOrderBody = 36;

// Uniform integers from std::mt19937 by rejection, the same on every
// standard library.
class Rng {
 public:
  explicit Rng(uint32_t seed) : gen_(seed) {}
  // Uniform in [0, n), n > 0.
  uint32_t below(uint32_t n) {
    const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
    uint32_t v;
    do v = static_cast<uint32_t>(gen_()); while (v >= limit);
    return v % n;
  }
  // Uniform in [lo, hi].
  uint32_t between(uint32_t lo, uint32_t hi) { return lo + below(hi - lo + 1); }
  // True with probability num / den.
  bool chance(uint32_t num, uint32_t den) { return below(den) < num; }
  template <typename T>
  const T& pick(const std::vector<T>& v) {
    return v[below(static_cast<uint32_t>(v.size()))];
  }

 private:
  std::mt19937 gen_;
};

// ---------------------------------------------------------------- the text

std::string expand_tabs(std::string_view line) {
  std::string out;
  for (char c : line) {
    if (c == '\t') {
      do out += ' '; while (out.size() % 8 != 0);
    } else if (c != '\r') {
      out += c;
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// The entries of every fortune file in `dir`, files in sorted name order.
// A fortune file is a plain file whose entries are separated by lines
// holding "%"; the .dat indexes and the .u8 links beside them are skipped.
std::vector<Lines> read_fortunes(const std::string& dir) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
    std::string name = e.path().filename().string();
    if (!e.is_regular_file() || e.is_symlink() || name.starts_with(".") ||
        name.ends_with(".dat") || name.ends_with(".u8")) {
      continue;
    }
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());

  std::vector<Lines> entries;
  for (const std::string& name : names) {
    std::ifstream in(dir + "/" + name, std::ios::binary);
    Lines entry;
    auto close_entry = [&] {
      while (!entry.empty() && entry.back().empty()) entry.pop_back();
      if (!entry.empty()) entries.push_back(std::move(entry));
      entry.clear();
    };
    for (std::string line; std::getline(in, line);) {
      if (line == "%" || line == "%\r") {
        close_entry();
      } else if (!entry.empty() || !expand_tabs(line).empty()) {
        entry.push_back(expand_tabs(line));
      }
    }
    close_entry();
  }
  return entries;
}

// ------------------------------------------------------------ the headers

const std::vector<std::string> kFirstNames = {
    "Jan", "Piet", "Kees", "Marieke", "Anneke", "Willem", "Hendrik", "Joost",
    "Sanne", "Bart", "Erik", "Ingrid", "Ruud", "Gerrit", "Femke", "Wouter",
    "Martijn", "Els", "Dirk", "Hans", "Karin", "Peter", "John", "Mary",
    "Robert", "Linda", "Michael", "Susan", "David", "Karen", "Thomas", "Nancy",
    "Frank", "Sylvia", "Rob", "Arjen", "Monique", "Theo", "Ria", "Johan"};
const std::vector<std::string> kLastNames = {
    "de Vries", "Jansen", "van den Berg", "Bakker", "Visser", "Smit", "Meijer",
    "de Boer", "Mulder", "de Groot", "Bos", "Vos", "Peters", "Hendriks",
    "van Leeuwen", "Dekker", "Brouwer", "de Wit", "Dijkstra", "Smits",
    "van der Heijden-Schoonhoven", "Kuipers", "Vermeulen", "Timmermans",
    "Groen", "Koster", "Smith", "Johnson", "Miller", "Davis", "Wilson",
    "Anderson", "Taylor", "Moore", "Jackson", "Martin", "Thompson"};
const std::vector<std::string> kSubjects = {
    "Modem problems", "Looking for a good editor", "Turbo Pascal 6.0 units",
    "HELP! Disk crash", "Fido vs. PolderLINK", "New BBS in Utrecht",
    "For sale: 2400 baud modem", "Wanted: 3.5\" drive", "QEMM and Windows 3.1",
    "Echomail rules", "Weekend meeting", "Best game of the year",
    "Virus warning!!!", "DOS 6.0 DoubleSpace", "Printer driver for Epson",
    "Sysop meeting minutes", "ZMODEM transfer errors", "Why is my node down?",
    "The meaning of life", "Jokes", "Quote of the day", "Linux on a 386?",
    "Soundblaster IRQ conflict", "Mail not arriving", "Netmail routing",
    "Conference list update", "Lost password", "Birthday greetings",
    "Off topic: football", "Dutch spelling reform", "Recipe swap",
    "What did you have for dinner", "Old computers", "Kipwel beta test",
    "Larkpost registration", "QUENDALE down this weekend", "Fortune cookies",
    "A long subject line that fills all forty"};
const std::vector<std::string> kNodes = {
    "POLDER", "KIPWEL", "QUENDA", "LARK01", "UTRCHT", "AMSTDM", "DELFT",
    "GRONIN", "LEIDEN", "HAARLM", "ZWOLLE", "NIJMGN", "EINDHV", "TILBRG",
    "ARNHEM", "MAASTR", "BREDA", "ALKMAR", "NODE7", "HUB2"};
const std::vector<std::string> kConferences = {
    "GENERAL", "TECHNIX", "PROGRAM", "HUMOR", "SYSOPS", "FORSALE",
    "DOS", "NETMAIL", "FORTUNES", "MODEMS", "GAMES", "WINDOWS"};
const std::vector<std::string> kBoards = {
    "De Polder BBS", "Kipwel Central", "QUENDALE", "Larkpost Hub", ""};

std::string full_name(Rng& rng) {
  return rng.pick(kFirstNames) + " " + rng.pick(kLastNames);
}

std::string date_text(Rng& rng) {
  static constexpr uint32_t kDays[] = {31, 28, 31, 30, 31, 30,
                                       31, 31, 30, 31, 30, 31};
  uint32_t month = rng.between(1, 12);
  uint32_t day = rng.between(1, kDays[month - 1]);
  uint32_t year = rng.between(89, 96);
  uint32_t hour = rng.below(24), minute = rng.below(60), second = rng.below(60);
  // A few editors wrote other separators; they are never examined.
  bool odd = rng.chance(1, 30);
  char text[32];
  std::snprintf(text, sizeof text, "%02u%c%02u%c%02u %02u%c%02u%c%02u", month,
                odd ? '/' : '-', day, odd ? '/' : '-', year, hour,
                odd ? '.' : ':', minute, odd ? '.' : ':', second);
  return text;
}

uint8_t status_bits(Rng& rng) {
  uint8_t s = pkt::NOSTATUS;
  if (rng.chance(1, 3)) s |= pkt::THRDELEM;
  if (rng.chance(1, 10)) s |= pkt::THRDSTRT;
  if (rng.chance(1, 12)) s |= pkt::PRIVATE;
  if (rng.chance(1, 50)) s |= pkt::ADDCONFS;
  if (rng.chance(1, 50)) s |= pkt::DELCONFS;
  if (rng.chance(1, 40)) s |= pkt::ROUTED;
  if (rng.chance(1, 100)) s |= pkt::BIT6ON;
  if (rng.chance(1, 100)) s |= pkt::BIT7ON;
  return s;
}

pkt::OLDPOINTER pointer_record(Rng& rng, uint32_t number) {
  pkt::OLDPOINTER rec;
  rec.INFO[0].assign(full_name(rng));
  rec.INFO[1].assign(rng.chance(3, 10) ? std::string("All") : full_name(rng));
  rec.INFO[2].assign(rng.pick(kBoards));
  std::string subject = rng.pick(kSubjects);
  if (rng.chance(2, 5)) subject = "Re: " + subject;
  rec.SUBJECT.assign(subject);
  rec.DATE.assign(date_text(rng));
  rec.NODE[0].assign(rng.pick(kNodes));
  if (rng.chance(1, 4)) {  // routed over a second node
    rec.NODE[1].assign(rng.pick(kNodes));
    if (rng.chance(1, 3)) rec.NODE[2].assign(rng.pick(kNodes));
  }
  rec.CONFERENCE.assign(rng.pick(kConferences));
  if (rng.chance(1, 20)) rec.EXTRA.assign("FWD");
  rec.STATUS = status_bits(rng);
  rec.LOCKED = rng.chance(1, 50) ? 1 : 0;
  rec.ORGD = static_cast<int32_t>(number);
  return rec;
}

// ------------------------------------------------------- the message text

// One text line as line records: a line of up to 126 characters is one
// record ending in the mark; a longer one fills records of 127 characters
// without the mark, and its last part ends in the mark.
void add_line(Lines& records, std::string_view line) {
  while (line.size() > kMaxText - 1) {
    records.emplace_back(line.substr(0, kMaxText));
    line.remove_prefix(kMaxText);
  }
  records.emplace_back(std::string(line) + '\x01');
}

// What a user typed into an editor: the odd trailing blank, a bullet
// (character 254) or a hard blank (character 255) now and then.
std::string typed(Rng& rng, std::string line) {
  if (!line.empty() && rng.chance(1, 60)) line = "\xFE " + line;
  if (rng.chance(1, 40)) {
    size_t at = line.find(' ');
    if (at != std::string::npos) line[at] = '\xFF';
  }
  if (rng.chance(1, 8)) line.append(rng.between(1, 6), ' ');
  return line;
}

// A short line of a fortune, for taglines and quotes.
std::string tagline(Rng& rng, const std::vector<Lines>& fortunes) {
  for (int tries = 0; tries < 20; ++tries) {
    const Lines& e = rng.pick(fortunes);
    const std::string& line = e[rng.below(static_cast<uint32_t>(e.size()))];
    size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.size() - start <= 60) {
      return line.substr(start);
    }
  }
  return "Fortune favours the bold.";
}

Lines signature(Rng& rng, const std::vector<Lines>& fortunes,
                const std::string& from) {
  Lines lines;
  if (rng.chance(3, 20)) return lines;
  lines.push_back("");
  if (rng.chance(1, 2)) lines.push_back("Groeten, " + from.substr(0, from.find(' ')));
  if (rng.chance(1, 3)) lines.push_back(rng.chance(1, 2) ? "---" : "--- ");
  std::string tag = tagline(rng, fortunes);
  switch (rng.below(5)) {
    case 0: lines.push_back(std::string(pkt::PLTAG) + " " + tag); break;
    case 1: lines.push_back("--- " + std::string(pkt::LARKPOSTTAG) + " v1.1"); break;
    case 2:
      lines.push_back(" * " + std::string(pkt::QDTAG) + " (node " +
                      std::to_string(rng.between(1, 16)) + ")");
      break;
    case 3:
      lines.push_back(std::string(pkt::QDMAILTAG) + " 1.23 \xFE " + tag);
      break;
    default:  // a tagline and a tear line under it
      lines.push_back("... " + tag);
      lines.push_back(std::string(pkt::PLTAG) + " Registered");
      break;
  }
  return lines;
}

// The lines of one body: a greeting, perhaps a quoted reply, fortunes as
// the text with rulers and blank lines between them, and a signature.
// Grows the text until it holds `target` records, then cuts it there.
Lines make_body(Rng& rng, const std::vector<Lines>& fortunes, uint32_t target) {
  std::string from = full_name(rng);
  Lines head, sig = signature(rng, fortunes, from);
  Lines sig_records;
  // Signature lines keep their tag texts whole; only a trailing blank may
  // slip in.
  for (std::string s : sig) {
    if (rng.chance(1, 8)) s += ' ';
    add_line(sig_records, s);
  }

  if (rng.chance(1, 2)) {
    head.push_back(rng.chance(1, 3) ? std::string("Hello All!")
                                    : "Hi " + rng.pick(kFirstNames) + ",");
    head.push_back("");
  }
  if (rng.chance(2, 5)) {
    head.push_back(" * Quoting " + full_name(rng) + " to " + from + ":");
    const Lines& q = rng.pick(fortunes);
    uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(q.size()), rng.between(1, 6));
    for (uint32_t i = 0; i < n; ++i) head.push_back("> " + q[i]);
    head.push_back("");
  }

  Lines records;
  for (const std::string& h : head) add_line(records, typed(rng, h));
  if (records.size() + sig_records.size() >= target) records.clear();
  if (sig_records.size() >= target) sig_records.clear();
  const size_t text_end = target - sig_records.size();

  while (records.size() < text_end) {
    if (rng.chance(1, 6)) {  // a ruler
      std::string ruler(rng.between(10, 79), rng.chance(1, 2) ? '=' : '-');
      add_line(records, ruler);
      continue;
    }
    const Lines& entry = rng.pick(fortunes);
    if (rng.chance(1, 4)) {
      // A paragraph typed as one line, as editors without word wrap kept it.
      std::string para;
      for (const std::string& line : entry) {
        size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos) continue;
        if (!para.empty()) para += ' ';
        para += line.substr(start);
      }
      add_line(records, typed(rng, para));
    } else {
      for (const std::string& line : entry) add_line(records, typed(rng, line));
    }
    add_line(records, "");
  }
  // Cut at the budget; a cut line still ends in the mark.
  if (records.size() > text_end) {
    records.resize(text_end);
    std::string& last = records.back();
    if (last.empty() || last.back() != '\x01') {
      if (last.size() == kMaxText) last.pop_back();
      last += '\x01';
    }
  }
  records.insert(records.end(), sig_records.begin(), sig_records.end());
  return records;
}

// ------------------------------------------------------------- the packet

struct Options {
  uint32_t messages = 100000;
  uint32_t records = 0;  // 0: from messages
  uint32_t seed = 1;
  std::string text = "/usr/share/games/fortunes";
  std::string base;
  bool in_order = false;
};

bool parse_u32(const char* s, uint32_t& v) {
  auto [end, ec] = std::from_chars(s, s + std::strlen(s), v);
  return ec == std::errc() && *end == '\0';
}

bool parse_args(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    bool has_value = i + 1 < argc;
    if (a == "--messages" && has_value) {
      if (!parse_u32(argv[++i], o.messages)) return false;
    } else if (a == "--records" && has_value) {
      if (!parse_u32(argv[++i], o.records)) return false;
    } else if (a == "--seed" && has_value) {
      if (!parse_u32(argv[++i], o.seed)) return false;
    } else if (a == "--text" && has_value) {
      o.text = argv[++i];
    } else if (a == "--in-order") {
      o.in_order = true;
    } else if (!a.starts_with("-") && o.base.empty()) {
      o.base = a;
    } else {
      return false;
    }
  }
  if (o.records == 0) {
    o.records = static_cast<uint32_t>(
        std::max<uint64_t>(uint64_t{o.messages} * 13 / 10, 400));
  }
  return !o.base.empty() && o.records >= kMaxBody;
}

// A body's line records as the line file holds them. A DOS program filled
// a record from a buffer it reused, so the bytes after a line's text are
// left over from the lines before it; the converter must ignore them.
void append_records(std::string& dto, pkt::DATARECORD& rec, const Lines& body) {
  for (const std::string& text : body) {
    rec.DATA.len = static_cast<uint8_t>(text.size());
    std::memcpy(rec.DATA.chars.data(), text.data(), text.size());
    uint8_t raw[pkt::DATARECORD_SIZE];
    pkt::encode_data_record(rec, raw);
    dto.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
}

void append_pointer(std::string& pto, const pkt::OLDPOINTER& p) {
  uint8_t raw[pkt::OLDPOINTER_SIZE];
  pkt::encode_old_pointer(p, raw);
  pto.append(reinterpret_cast<const char*>(raw), sizeof raw);
}

// What the summary reports of a packet.
struct Written {
  uint32_t line_records = 0;
  uint32_t addressable_records = 0;  // records up to the end of the last addressable body
  size_t bodies = 0;
  uint64_t records_read = 0;
};

// Bodies back to back, --records in all, and pointer records that name
// bodies beginning within the first 65,536 records at random.
Written write_shared(const Options& o, const std::vector<Lines>& fortunes,
                     Rng& rng, std::string& pto, std::string& dto) {
  struct Body {
    uint32_t where, records;
  };
  std::vector<Body> addressable;
  dto.reserve(static_cast<size_t>(o.records) * pkt::DATARECORD_SIZE);
  pkt::DATARECORD rec;
  uint32_t written = 0;
  while (written < o.records) {
    uint32_t target = rng.between(kMinBody, kMaxBody);
    Lines body = make_body(rng, fortunes, target);
    if (body.size() > o.records - written) body.resize(o.records - written);
    else if (written < kAddressable) addressable.push_back({written, target});
    append_records(dto, rec, body);
    written += static_cast<uint32_t>(body.size());
  }

  Written w;
  w.line_records = o.records;
  w.bodies = addressable.size();
  pto.reserve(static_cast<size_t>(o.messages) * pkt::OLDPOINTER_SIZE);
  for (uint32_t i = 0; i < o.messages; ++i) {
    pkt::OLDPOINTER p = pointer_record(rng, i + 1);
    const Body& b = rng.pick(addressable);
    p.WHERE = static_cast<uint16_t>(b.where);
    p.RECORDS = static_cast<uint16_t>(b.records);
    w.records_read += b.records;
    append_pointer(pto, p);
  }
  for (const Body& b : addressable) {
    w.addressable_records = std::max(w.addressable_records, b.where + b.records);
  }
  return w;
}

// Message by message: each body right after the one before, its pointer
// record naming it, until the next body would pass the 65,536 records.
Written write_in_order(const Options& o, const std::vector<Lines>& fortunes,
                       Rng& rng, std::string& pto, std::string& dto) {
  Written w;
  pkt::DATARECORD rec;
  for (uint32_t i = 0; i < o.messages; ++i) {
    uint32_t target = rng.between(kMinInOrderBody, kMaxInOrderBody);
    if (w.line_records + target > kAddressable) break;
    Lines body = make_body(rng, fortunes, target);
    pkt::OLDPOINTER p = pointer_record(rng, i + 1);
    p.WHERE = static_cast<uint16_t>(w.line_records);
    p.RECORDS = static_cast<uint16_t>(body.size());
    append_records(dto, rec, body);
    append_pointer(pto, p);
    w.line_records += static_cast<uint32_t>(body.size());
    w.bodies += 1;
  }
  w.addressable_records = w.line_records;
  w.records_read = w.line_records;
  return w;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!parse_args(argc, argv, o)) {
    std::cerr << "usage: make_bench_packet [--messages N] [--records N (>= 80)] "
                 "[--seed S] [--text DIR] [--in-order] BASE\n";
    return 2;
  }
  std::vector<Lines> fortunes;
  try {
    fortunes = read_fortunes(o.text);
  } catch (const std::exception& e) {
    std::cerr << "make_bench_packet: " << e.what() << "\n";
    return 1;
  }
  if (fortunes.empty()) {
    std::cerr << "make_bench_packet: no fortune texts in " << o.text << "\n";
    return 1;
  }

  Rng rng(o.seed);
  std::string pto, dto;
  const Written w = o.in_order ? write_in_order(o, fortunes, rng, pto, dto)
                               : write_shared(o, fortunes, rng, pto, dto);

  if (!write_file(o.base + ".PTO", pto) || !write_file(o.base + ".DTO", dto)) {
    std::cerr << "make_bench_packet: cannot write " << o.base << ".PTO/.DTO\n";
    return 1;
  }
  std::cout << "messages=" << pto.size() / pkt::OLDPOINTER_SIZE << "\n"
            << "line_records=" << w.line_records << "\n"
            << "addressable_records=" << w.addressable_records << "\n"
            << "bodies=" << w.bodies << "\n"
            << "records_read=" << w.records_read << "\n"
            << "line_bytes_read=" << w.records_read * pkt::DATARECORD_SIZE << "\n"
            << "pto_bytes=" << pto.size() << "\n"
            << "dto_bytes=" << dto.size() << "\n"
            << "fortune_entries=" << fortunes.size() << "\n";
  return 0;
}
