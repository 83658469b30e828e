#include "feed/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace pkt {
namespace {

struct Vector {
  std::string input;
  const char* digest;
};

// The FIPS 180-2 examples, and a million "a" that crosses many blocks.
const Vector kVectors[] = {
    {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {std::string(1000000, 'a'),
     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
};

TEST(Sha256, MatchesTheStandardVectorsWholeAndInPieces) {
  for (const Vector& v : kVectors) {
    Sha256 whole;
    whole.update(v.input);
    EXPECT_EQ(hex_digest(whole.finish()), v.digest) << v.input.size() << " bytes";

    // Pieces of 1, 2, 3, ... bytes land on every place in a block.
    Sha256 pieces;
    size_t at = 0;
    for (size_t n = 1; at < v.input.size(); ++n) {
      const size_t take = std::min(n % 97, v.input.size() - at);
      pieces.update(std::string_view(v.input).substr(at, take));
      at += take;
    }
    EXPECT_EQ(hex_digest(pieces.finish()), v.digest) << v.input.size() << " bytes in pieces";
  }
}

// Messages of 55, 56 and 64 bytes: the padding fits, just misses and
// starts a block of its own.
TEST(Sha256, PadsAtTheBlockEdges) {
  const struct {
    size_t n;
    const char* digest;
  } cases[] = {
      {55, "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {56, "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
      {64, "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
  };
  for (const auto& c : cases) {
    Sha256 h;
    h.update(std::string(c.n, 'a'));
    EXPECT_EQ(hex_digest(h.finish()), c.digest) << c.n;
  }
}

}  // namespace
}  // namespace pkt
