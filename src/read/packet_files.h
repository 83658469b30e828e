// The packet a pktdump argument names. The argument is a base path, formed
// as pktconv forms it (extension dropped, made absolute), and each file is
// found under either letter case. Which pair is meant is told by the files
// present: an old pair (.PTO, .DTO) or a new pair (.PLP, .PLD); when both
// are there the user says which.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "read/block_reader.h"
#include "read/result.h"

namespace pkt {

enum class PacketKind : uint8_t { kOld, kNew };

enum class PairChoice : uint8_t {
  kByFiles,  // the pair whose files are present
  kOld,
  kNew,
};

struct Packet {
  PacketKind kind = PacketKind::kNew;
  std::string base;
  BlockReader pointers;  // .PLP or .PTO
  BlockReader data;      // .PLD (bodies) or .DTO (line records)

  size_t record_size() const;
  // The whole pointer records: the messages.
  int64_t messages() const;
  // The bytes after the last whole pointer record.
  int64_t fragment() const;
  int64_t record_offset(int64_t message) const {
    return (message - 1) * static_cast<int64_t>(record_size());
  }
};

// Opens both files of the pair read-only. Cannot run when neither pair is
// there, when both are and `choice` does not say which, or when a file of
// the pair is missing or cannot be opened.
Result open_packet(std::string_view arg, PairChoice choice, Packet& out);

enum class Walk : uint8_t { kForward, kBackward };

// The pointer record of `message` (from 1), read whole through the block.
// Empty when it is not whole in the file. A reader that goes from the last
// records to the first says so with Walk::kBackward, so that each block is
// read once.
Result read_record(Packet& p, int64_t message, std::span<const uint8_t>& record,
                   Walk walk = Walk::kForward);

}  // namespace pkt
