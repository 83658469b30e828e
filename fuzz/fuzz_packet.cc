// Arbitrary bytes as packet records, as date texts, and as a whole old
// packet run through the converter in-process. Checked on every input:
//
// - OLDPOINTER, DATARECORD and POLDPTRRCD (from the input's first bytes,
//   zero-padded): decoding keeps every byte but clamps length bytes to
//   their capacities, and decoding what was encoded gives the same bytes.
// - PACKDATE (of the first 255 bytes): a text and its first 17 characters
//   give the same value.
// - The conversion (input bytes 0 and 1 give the .PTO's length, modulo
//   what follows; the .PTO, then the .DTO): the run ends with 0, or stops
//   with 100 at a read when a record falls short; the new packet holds
//   exactly the messages before the stop, each record of them consistent,
//   its body back to back with the one before and giving back the
//   message's lines; the old packet is unchanged. Inputs of odd length
//   go through the writer thread, and half of all inputs through two
//   condensing workers.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "formats/body_stream.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "fuzz_check.h"
#include "keys/pack_date.h"
#include "packet_check.h"
#include "run/converter.h"

namespace {

using namespace pkt;
using fuzz::require;

// ---- Records

using test::StringField;

template <typename Record, size_t N>
void check_record(const uint8_t* data, size_t size,
                  void (*decode)(std::span<const uint8_t, N>, Record&),
                  void (*encode)(const Record&, std::span<uint8_t, N>),
                  std::span<const StringField> strings) {
  uint8_t raw[N] = {};
  std::copy_n(data, std::min(size, N), raw);
  // Spans named outright: g++ does not convert an array to a fixed-size
  // span through a pointer to function, as clang does.
  using In = std::span<const uint8_t, N>;
  using Out = std::span<uint8_t, N>;
  Record rec;
  decode(In(raw), rec);
  uint8_t once[N];
  encode(rec, Out(once));
  decode(In(once), rec);
  uint8_t twice[N];
  encode(rec, Out(twice));
  require(std::equal(once, once + N, twice), "decode and encode are stable");

  uint8_t clamped[N];
  std::copy_n(raw, N, clamped);
  for (const StringField& s : strings) {
    clamped[s.offset] = std::min(raw[s.offset], s.capacity);
  }
  require(std::equal(once, once + N, clamped),
          "decoding keeps every byte and clamps only the lengths");
}

void check_records(const uint8_t* data, size_t size) {
  check_record<OLDPOINTER, OLDPOINTER_SIZE>(data, size, decode_old_pointer,
                                            encode_old_pointer, test::kOldPointerStrings);
  check_record<DATARECORD, DATARECORD_SIZE>(data, size, decode_data_record,
                                            encode_data_record, test::kDataRecordStrings);
  check_record<POLDPTRRCD, POLDPTRRCD_SIZE>(data, size, decode_new_pointer,
                                            encode_new_pointer, test::kNewPointerStrings);
}

void check_pack_date(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> text(data, std::min<size_t>(size, 255));
  require(PACKDATE(text) == PACKDATE(text.first(std::min<size_t>(text.size(), 17))),
          "only the first 17 characters of a date text count");
}

// ---- The conversion

std::string scratch;  // a directory of this process's own

std::string path(std::string_view name) { return scratch + "/" + std::string(name); }

void put_file(std::string_view name, std::string_view bytes) {
  const int fd = open(path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0, "the scratch directory takes files");
  require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the scratch directory takes files");
  close(fd);
}

std::string get_file(std::string_view name) {
  std::string bytes;
  const int fd = open(path(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return bytes;
  char block[65536];
  for (ssize_t n; (n = read(fd, block, sizeof block)) > 0;) {
    bytes.append(block, static_cast<size_t>(n));
  }
  close(fd);
  return bytes;
}

// In-process conversions say nothing as they go.
class Silent : public Progress {
 public:
  Failure opening(std::string_view, std::string_view) override { return {}; }
  Failure cannot_open(std::string_view) override { return {}; }
  Failure message_begun(int64_t) override { return {}; }
  Failure waiting() override { return {}; }
};

const uint8_t* bytes_of(std::string_view s) {
  return reinterpret_cast<const uint8_t*>(s.data());
}

// The text of an old message's line records, joined, or false when its
// range runs past the end of the line file. A message of no line records
// reads none, wherever WHERE points.
bool old_text(const OLDPOINTER& old, std::string_view dto, std::string& text) {
  text.clear();
  const uint64_t first = old.WHERE;
  if (old.RECORDS != 0 && (first + old.RECORDS) * DATARECORD_SIZE > dto.size()) {
    return false;
  }
  for (uint64_t i = first; i < first + old.RECORDS; ++i) {
    DATARECORD line;
    decode_data_record(std::span<const uint8_t, DATARECORD_SIZE>(
                           bytes_of(dto) + i * DATARECORD_SIZE, DATARECORD_SIZE),
                       line);
    text += line.DATA.view();
  }
  return true;
}

void check_conversion(std::string_view pto, std::string_view dto, const Failure& f,
                      std::string_view plp, std::string_view pld) {
  const size_t whole = pto.size() / OLDPOINTER_SIZE;
  require(plp.size() % POLDPTRRCD_SIZE == 0, "the pointer file holds whole records");
  const size_t converted = plp.size() / POLDPTRRCD_SIZE;
  if (!f) {
    require(pto.size() % OLDPOINTER_SIZE == 0 && converted == whole,
            "a clean run converts every message");
  } else if (f.error == kShortRead && f.where == Location::kOldPointerRead) {
    require(pto.size() % OLDPOINTER_SIZE != 0 && converted == whole,
            "a fragment of a pointer record stops the run after the whole ones");
  } else if (f.error == kShortRead && f.where == Location::kOldLineRead) {
    require(converted < whole, "a short line read stops the run at a message");
  } else {
    fuzz::broken("the run ends with 0 or stops with 100 at a read");
  }

  require(test::check_new_packet(plp, pld).empty(), "the new packet is consistent");
  int64_t where = 0;
  std::string old_lines, body;
  for (size_t i = 0; i <= converted && i < whole; ++i) {
    OLDPOINTER old;
    decode_old_pointer(std::span<const uint8_t, OLDPOINTER_SIZE>(
                           bytes_of(pto) + i * OLDPOINTER_SIZE, OLDPOINTER_SIZE),
                       old);
    const bool lines_present = old_text(old, dto, old_lines);
    if (i == converted) {
      // The message the run stopped at.
      if (f.where == Location::kOldLineRead) {
        require(!lines_present, "the stop is at a message whose lines run past the end");
      }
      break;
    }
    require(lines_present, "a converted message's lines are in the line file");

    POLDPTRRCD rec;
    decode_new_pointer(std::span<const uint8_t, POLDPTRRCD_SIZE>(
                           bytes_of(plp) + i * POLDPTRRCD_SIZE, POLDPTRRCD_SIZE),
                       rec);
    require(rec.WHERE == where, "bodies lie back to back");
    require(rec.INFO[0].view() == old.INFO[0].view() &&
                rec.INFO[1].view() == old.INFO[1].view() &&
                rec.SUBJECT.view() == old.SUBJECT.view() &&
                rec.NODE[0].view() == old.NODE[0].view() &&
                rec.NODE[1].view() == old.NODE[1].view() &&
                rec.NODE[2].view() == old.NODE[2].view() &&
                rec.CONFERENCE.view() == old.CONFERENCE.view(),
            "the header texts arrive whole");
    decode_body({bytes_of(pld) + rec.WHERE, static_cast<size_t>(rec.RECORDS)}, body);
    require(fuzz::gives_back(body, old_lines),
            "a body gives back its message's lines");
    where += rec.RECORDS;
  }
  if (f.where == Location::kOldLineRead) {
    // Blocks the failed message had flushed stay, with no record for them.
    require(static_cast<int64_t>(pld.size()) >= where &&
                (static_cast<int64_t>(pld.size()) - where) % BUFFSIZE == 0,
            "the body file holds the bodies and whole blocks of the failed one");
  } else {
    require(static_cast<int64_t>(pld.size()) == where, "the body file holds the bodies");
  }
}

void check_run(const uint8_t* data, size_t size) {
  if (size < 2) return;
  const size_t rest = size - 2;
  const size_t pto_size = (data[0] | data[1] << 8) % (rest + 1);
  const std::string_view pto(reinterpret_cast<const char*>(data) + 2, pto_size);
  const std::string_view dto(pto.data() + pto_size, rest - pto_size);
  put_file("OLD.PTO", pto);
  put_file("OLD.DTO", dto);
  unlink(path("NEW.PLP").c_str());
  unlink(path("NEW.PLD").c_str());

  // Every input starts from a fresh converter, as every process does.
  // A failed run's files close with the converter. However few messages
  // an input holds, those of odd length have their writes made on the
  // writer thread, and half of all (by length) their messages condensed by
  // two workers, so that the ordering and the stops of both are tried.
  Silent silent;
  Failure f;
  {
    auto cv = std::make_unique<Converter>();
    if (size % 2 != 0) cv->threaded_from = 1;
    if (size % 4 >= 2) {
      cv->workers = 2;
      cv->workers_from = 1;
    }
    f = run_converter(path("OLD"), path("NEW"), *cv, silent);
  }

  check_conversion(pto, dto, f, get_file("NEW.PLP"), get_file("NEW.PLD"));
  require(get_file("OLD.PTO") == pto && get_file("OLD.DTO") == dto,
          "the old packet is unchanged");
}

}  // namespace

// Every input writes and reads four files, in the scratch directory.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = pkt::fuzz::make_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_records(data, size);
  check_pack_date(data, size);
  check_run(data, size);
  return 0;
}
