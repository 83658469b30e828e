/*
 * Checks that a new pointer record's body lies in the body file, then decodes it piece by piece.
 * body_in_file runs first. decode_body_from then passes the bytes from for_each_piece to an
 * optional raw tap and to the body decoder. It puts a TextLimit in front of the decoder's output
 * to cap the text. Each problem goes to the sink and gives kProblems; only a read error gives
 * cannot run.
 */
#include "read/new_body.h"

#include <string>

namespace pkt {

namespace {

Problem past_end(const Packet& p, int64_t message, const POLDPTRRCD& rec) {
  return {ProblemKind::kBodyPastEnd, message, p.data.path, rec.WHERE,
          "the body of " + counted(rec.RECORDS, "byte") + " at " +
              std::to_string(rec.WHERE) +
              " reaches past the end of the body file (" +
              counted(p.data.size, "byte") + ")"};
}

// Passes the decoded text on up to kMaxMessageText bytes and notes a body
// that goes past it.
struct TextLimit {
  TextSink to;
  uint64_t total = 0;

  // Strictly greater: a body that decodes to exactly kMaxMessageText bytes is still within the
  // bound.
  bool over() const { return total > kMaxMessageText; }

  static void write(void* ctx, const uint8_t* data, size_t n) {
    auto& l = *static_cast<TextLimit*>(ctx);
    l.total += n;
    // The write that crosses the bound is dropped whole, so the real sink gets at most
    // kMaxMessageText bytes.
    if (!l.over()) l.to.write(l.to.ctx, data, n);
  }
};

}  // namespace

bool body_in_file(const Packet& p, int64_t message, const POLDPTRRCD& rec,
                  const ProblemSink& report) {
  const int64_t at = p.record_offset(message);
  if (rec.WHERE < 0) {
    report({ProblemKind::kNegativeWhere, message, p.pointers.path,
            at + static_cast<int64_t>(poldptrrcd_at::kWhere),
            "WHERE is negative (" + std::to_string(rec.WHERE) + ")"});
  }
  if (rec.RECORDS < 0) {
    report({ProblemKind::kNegativeRecords, message, p.pointers.path,
            at + static_cast<int64_t>(poldptrrcd_at::kRecords),
            "RECORDS is negative (" + std::to_string(rec.RECORDS) + ")"});
  }
  // Both signs are checked before returning, so a record with both fields negative yields two
  // problems.
  if (rec.WHERE < 0 || rec.RECORDS < 0) return false;
  // Widened to 64 bits before adding: WHERE 100 and RECORDS 50 in a 120-byte body file reach 150,
  // which is reported.
  if (int64_t{rec.WHERE} + rec.RECORDS > p.data.size) {
    report(past_end(p, message, rec));
    return false;
  }
  return true;
}

Result decode_body_from(Packet& p, int64_t message, const POLDPTRRCD& rec,
                        BodyDecoder& dec, const ProblemSink& report, RawTap tap) {
  int64_t got = 0;
  TextLimit limit{dec.out};
  // The decoder writes into the limit during the walk, and the original sink is restored before
  // any of the returns below.
  dec.out = {TextLimit::write, &limit};
  auto feed = [&](std::span<const uint8_t> piece) {
    if (tap.take) tap.take(tap.ctx, piece);
    // Past the bound, the tap still sees every piece, but the decoder is fed no more.
    if (!limit.over()) feed_body(dec, piece);
  };
  const SysError err = for_each_piece(p.data, rec.WHERE, rec.RECORDS, feed, got);
  dec.out = limit.to;
  if (err) return cannot_run(p.data.path, err);
  // Fewer bytes than RECORDS after body_in_file passed means the file shrank meanwhile.
  if (got < rec.RECORDS) {
    report(past_end(p, message, rec));
    return {Verdict::kProblems, {}};
  }
  if (limit.over()) {
    report({ProblemKind::kBodyTooLong, message, p.data.path, rec.WHERE,
            "the body decodes to more than " + counted(static_cast<int64_t>(kMaxMessageText), "byte") +
                " of text, the most a message may have"});
    return {Verdict::kProblems, {}};
  }
  const BodyStatus status = finish_body(dec);
  if (status.error == BodyError::kNone) return {};
  report({ProblemKind::kBodyMalformed, message, p.data.path,
          rec.WHERE + static_cast<int64_t>(status.offset),
          "the body does not decode: " + std::string(body_error_text(status.error)) +
              " (byte " + std::to_string(status.offset) + " of the body)"});
  return {Verdict::kProblems, {}};
}

}  // namespace pkt
