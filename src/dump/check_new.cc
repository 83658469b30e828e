// The check of a new packet, message by message in one pass over the
// pointer file, each body read once: decoded for its check and taken into
// its fingerprint at the same time.
#include <string>

#include "dump/check_report.h"
#include "formats/new_pointer.h"
#include "read/duplicates.h"
#include "read/new_body.h"

namespace pkt {

namespace {

void fingerprint_piece(void* ctx, std::span<const uint8_t> piece) {
  static_cast<Fingerprint*>(ctx)->add(piece);
}

void discard_text(void*, const uint8_t*, size_t) {}

Result check_message(Packet& p, int64_t n, std::span<const uint8_t> record,
                     DuplicateFinder& finder, Checker& c) {
  const ProblemSink report = c.sink();
  // No message, and so no repeat of another such record either.
  if (is_zero_record(record.first<POLDPTRRCD_SIZE>())) {
    report(zero_record(p, n));
    return {};
  }
  POLDPTRRCD rec;
  decode_new_pointer(record.first<POLDPTRRCD_SIZE>(), rec);
  check_lengths(p, n, record, report);

  const bool in_file = body_in_file(p, n, rec, report);
  Fingerprint fingerprint = record_fingerprint(record);
  if (in_file) {
    BodyDecoder dec;
    dec.out = {discard_text, nullptr};
    Result r = decode_body_from(p, n, rec, dec, report, {fingerprint_piece, &fingerprint});
    if (r.cannot_run()) return r;
  }

  if (rec.THRDID != rec.KEYCRC) {
    report({ProblemKind::kKeyDiffers, n, p.pointers.path,
            p.record_offset(n) + static_cast<int64_t>(poldptrrcd_at::kThrdid),
            "THRDID " + hex32(static_cast<uint32_t>(rec.THRDID)) + " is unlike KEYCRC " +
                hex32(static_cast<uint32_t>(rec.KEYCRC))});
  }

  if (!in_file) return {};
  int64_t repeats = 0;
  if (Result r = find_repeat(finder, p, n, fingerprint, repeats); r.cannot_run()) return r;
  if (repeats) {
    Problem dup = {ProblemKind::kDuplicate, n, p.pointers.path, p.record_offset(n),
                   "repeats message " + std::to_string(repeats) +
                       ": the same key, header fields and body"};
    dup.repeats = repeats;
    report(dup);
  }
  return {};
}

}  // namespace

Result check_new_packet(Packet& p, Checker& c) {
  DuplicateFinder finder;
  const int64_t count = p.messages();
  for (int64_t n = 1; n <= count; ++n) {
    std::span<const uint8_t> record;
    if (Result r = read_record(p, n, record); r.cannot_run()) return r;
    if (record.empty()) break;  // the file shrank since it was opened
    if (Result r = check_message(p, n, record, finder, c); r.cannot_run()) return r;
  }
  return check_pointer_fragment(p, c);
}

}  // namespace pkt
