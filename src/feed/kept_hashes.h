// The hashes (message_id.h) of an export's messages, worked out by the
// pass that notes the reply trees and kept for the pass that writes, so
// that the writing hashes no message twice. Kept by packet and message
// number: both passes read the same packets, and a message the writing
// finds that was not kept (past the budget, or a packet grown since) is
// hashed again.
//
// Memory: 20 bytes a message, for at most kKeptMessages messages (10 MiB);
// the messages past them are hashed again.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace pkt {

class KeptHashes {
  struct Kept {
    uint32_t number;
    std::array<uint8_t, 16> hash;
  };

 public:
  explicit KeptHashes(size_t packets) : packets_(packets) {}

  // Keeps the hash of message NUMBER of packet K, the messages of a packet
  // in increasing order, each packet on one thread at a time.
  void keep(size_t k, int64_t number, std::string_view hash);

  // A reader of packet K's hashes, asked for its messages in increasing
  // order.
  class Reader {
   public:
    Reader(const KeptHashes& kept, size_t k) : kept_(kept.packets_[k]) {}
    // The hash of message NUMBER into `hash`; false where it was not kept.
    bool find(int64_t number, std::string& hash);

   private:
    const std::vector<Kept>& kept_;
    size_t at_ = 0;
  };

  static constexpr size_t kKeptMessages = size_t{1} << 19;

 private:
  std::vector<std::vector<Kept>> packets_;
  std::atomic<size_t> count_{0};
};

}  // namespace pkt
