// The body of a new pointer record, read from the body file: the checks of
// where it lies, and its decoding, block by block, through the body-stream
// decoder, so that a body of any length takes constant memory.
#pragma once

#include <cstdint>
#include <span>

#include "formats/body_stream.h"
#include "formats/new_pointer.h"
#include "read/packet_files.h"
#include "read/problem.h"
#include "read/result.h"

namespace pkt {

// Reports a negative WHERE and a negative RECORDS, or else a body that
// reaches past the end of the body file. True when the body lies wholly in
// the file and can be read.
bool body_in_file(const Packet& p, int64_t message, const POLDPTRRCD& rec,
                  const ProblemSink& report);

// Sees every raw piece of the body before it is decoded.
struct RawTap {
  void (*take)(void* ctx, std::span<const uint8_t> piece) = nullptr;
  void* ctx = nullptr;
};

// Decodes the body of `rec`, which lies in the file, into dec.out, and
// reports it when it does not decode (a body cut short by a file that
// shrank meanwhile is reported as past the end) or decodes to more than
// kMaxMessageText: dec.out then gets no more than that bound, and the rest
// is not decoded. Returns kProblems when it
// reported one; cannot run on a read error.
Result decode_body_from(Packet& p, int64_t message, const POLDPTRRCD& rec,
                        BodyDecoder& dec, const ProblemSink& report,
                        RawTap tap = {});

}  // namespace pkt
