/*
 * Checks a new packet's pointer and body files as raw bytes. record_at views each fixed-size
 * record in place. check_new_packet vets the record's length bytes before decoding it, then bounds
 * and decodes its body. check_clean_prefix compares a cut-short run against a clean one, using
 * bodies_end to find where the first n bodies stop. Each failure is reported as text, prefixed
 * through at_record when it concerns a single record.
 */
#include "packet_check.h"

#include <span>

#include "formats/body_stream.h"
#include "formats/new_pointer.h"

namespace pkt::test {

namespace {

// No bounds check: the caller must have (i + 1) * POLDPTRRCD_SIZE bytes in plp.
std::span<const uint8_t, POLDPTRRCD_SIZE> record_at(std::string_view plp, size_t i) {
  return std::span<const uint8_t, POLDPTRRCD_SIZE>(
      reinterpret_cast<const uint8_t*>(plp.data()) + i * POLDPTRRCD_SIZE,
      POLDPTRRCD_SIZE);
}

std::string at_record(size_t i, std::string_view what) {
  return "record " + std::to_string(i) + ": " + std::string(what);
}

}  // namespace

std::string check_new_packet(std::string_view plp, std::string_view pld) {
  // Integer division drops a torn record at the end, so it is never decoded.
  const size_t records = plp.size() / POLDPTRRCD_SIZE;
  // Scratch output for decode_body, reused for every record; only the returned status is looked
  // at.
  std::string text;
  for (size_t i = 0; i < records; ++i) {
    const auto raw = record_at(plp, i);
    for (const StringField& s : kNewPointerStrings) {
      // Checked on the raw bytes before decoding, so an overlong length is reported as such rather
      // than through whatever decoding makes of it.
      if (raw[s.offset] > s.capacity) {
        return at_record(i, "length byte at " + std::to_string(s.offset) +
                                " above its capacity");
      }
    }
    POLDPTRRCD rec;
    decode_new_pointer(raw, rec);
    if (rec.THRDID != rec.KEYCRC) return at_record(i, "THRDID differs from KEYCRC");
    if (rec.WHERE < 0 || rec.RECORDS < 0) return at_record(i, "negative WHERE or RECORDS");
    // Summed in 64 bits so that two large int32 values cannot overflow. For example, WHERE
    // 2147483642 plus RECORDS 5 gives 2147483647, which is then compared with the body file's
    // size.
    const uint64_t end = static_cast<uint64_t>(rec.WHERE) + static_cast<uint64_t>(rec.RECORDS);
    if (end > pld.size()) {
      return at_record(i, "body ends at " + std::to_string(end) + ", past the body file's " +
                              std::to_string(pld.size()) + " bytes");
    }
    // The checks above keep this slice inside pld.
    const BodyStatus status = decode_body(
        {reinterpret_cast<const uint8_t*>(pld.data()) + rec.WHERE,
         static_cast<size_t>(rec.RECORDS)},
        text);
    if (status.error != BodyError::kNone) {
      return at_record(i, std::string(body_error_text(status.error)) + " at body offset " +
                              std::to_string(status.offset));
    }
  }
  return "";
}

std::string check_clean_prefix(std::string_view plp, std::string_view pld,
                               std::string_view clean_plp, std::string_view clean_pld,
                               size_t n) {
  const size_t bytes = n * POLDPTRRCD_SIZE;
  // Both files must hold n whole records; n of 0 passes this check and the loop below.
  if (plp.size() < bytes || clean_plp.size() < bytes) {
    return "fewer than " + std::to_string(n) + " records";
  }
  for (size_t i = 0; i < n; ++i) {
    if (plp.substr(i * POLDPTRRCD_SIZE, POLDPTRRCD_SIZE) !=
        clean_plp.substr(i * POLDPTRRCD_SIZE, POLDPTRRCD_SIZE)) {
      return at_record(i, "differs from the clean run's");
    }
  }
  // pld may be shorter than the clean body file but must match its start byte for byte.
  if (pld.size() > clean_pld.size() || clean_pld.substr(0, pld.size()) != pld) {
    return "the body file is not a prefix of the clean run's";
  }
  // Since the first n records equal the clean run's, this proves that every byte of their bodies
  // was written.
  if (static_cast<uint64_t>(bodies_end(plp, n)) > pld.size()) {
    return "the body file lacks bytes of the first " + std::to_string(n) + " bodies";
  }
  return "";
}

// Only record n - 1 is read: bodies lie back to back in record order, so the last one's end is the
// end of all of them. For example, WHERE 6 and RECORDS 7 give 13. n may not exceed the records in
// plp.
int64_t bodies_end(std::string_view plp, size_t n) {
  if (n == 0) return 0;
  POLDPTRRCD rec;
  decode_new_pointer(record_at(plp, n - 1), rec);
  return int64_t{rec.WHERE} + rec.RECORDS;
}

}  // namespace pkt::test
