// What the checks of both packets share: counting and writing problems as
// they are found, and the summary.
#pragma once

#include <cstdint>
#include <span>

#include "forms/output.h"
#include "forms/problem_line.h"
#include "platform/cp437.h"
#include "read/old_lines.h"
#include "read/packet_files.h"
#include "read/result.h"

namespace pkt {

struct Checker {
  Output& out;
  const Cp437* json;
  int64_t problems = 0;    // damage
  int64_t duplicates = 0;  // no damage
  int64_t stops_at = 0;    // old packet: where a conversion stops, or 0

  ProblemSink sink();
};

// Length bytes of the record's texts above their capacity.
void check_lengths(const Packet& p, int64_t message, std::span<const uint8_t> record,
                   const ProblemSink& report);

// A new pointer record of zero bytes only (is_zero_record): no message.
Problem zero_record(const Packet& p, int64_t message);

// A line record of an old message whose length byte is above its capacity.
Problem line_length_above_capacity(const Packet& p, int64_t message, const OldLines& line);

// The trailing fragment of the pointer file, if there is one. An old
// packet's stops a conversion; a new packet's is no damage but a note: the
// record a run is appending now (it holds the file's lock), or the remains
// of a run that stopped, which the next run writes over.
Result check_pointer_fragment(const Packet& p, Checker& c);

Result check_new_packet(Packet& p, Checker& c);
Result check_old_packet(Packet& p, Checker& c);

}  // namespace pkt
