#include "read/block_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

namespace pkt {
namespace {

// A file of 200,000 bytes, each byte its offset's low eight bits.
class BlockReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = (std::filesystem::temp_directory_path() /
            ("block_reader_test." + std::to_string(std::random_device{}())))
               .string();
    std::ofstream out(path, std::ios::binary);
    for (int64_t i = 0; i < kSize; ++i) out.put(static_cast<char>(i & 0xFF));
    out.close();
    ASSERT_FALSE(open_reader(path, r));
  }
  void TearDown() override { std::filesystem::remove(path); }

  // The view holds the file's bytes from `offset` on, `want` of them at least.
  void expect_bytes(std::span<const uint8_t> view, int64_t offset, size_t want) {
    ASSERT_GE(view.size(), want) << offset;
    for (size_t i = 0; i < view.size(); ++i) {
      ASSERT_EQ(view[i], static_cast<uint8_t>((offset + static_cast<int64_t>(i)) & 0xFF));
    }
  }

  static constexpr int64_t kSize = 200'000;
  std::string path;
  BlockReader r;
};

TEST_F(BlockReaderTest, WalkingBackwardsReadsEachBlockOnce) {
  std::span<const uint8_t> view;
  ASSERT_FALSE(view_back_at(r, 150'000, 192, view));
  expect_bytes(view, 150'000, 192);
  EXPECT_EQ(r.block_start, 150'192 - static_cast<int64_t>(kBlockSize));
  // Steps back inside the block read nothing.
  const int64_t start = r.block_start;
  ASSERT_FALSE(view_back_at(r, start, 192, view));
  expect_bytes(view, start, 192);
  EXPECT_EQ(r.block_start, start);
  // One step before it, a block ending there.
  ASSERT_FALSE(view_back_at(r, start - 192, 192, view));
  expect_bytes(view, start - 192, 192);
  EXPECT_EQ(r.block_start, start - static_cast<int64_t>(kBlockSize));
  // Near the start of the file the block starts at 0.
  ASSERT_FALSE(view_back_at(r, 100, 192, view));
  expect_bytes(view, 100, 192);
  EXPECT_EQ(r.block_start, 0);
}

TEST_F(BlockReaderTest, NothingOutsideTheFile) {
  std::span<const uint8_t> view;
  for (auto view_of : {view_at, view_back_at}) {
    ASSERT_FALSE(view_of(r, kSize - 10, 192, view));
    EXPECT_EQ(view.size(), 10u);
    expect_bytes(view, kSize - 10, 10);
    ASSERT_FALSE(view_of(r, kSize, 1, view));
    EXPECT_TRUE(view.empty());
    ASSERT_FALSE(view_of(r, -1, 1, view));
    EXPECT_TRUE(view.empty());
  }
  // Forwards, a block starts where it is asked for.
  ASSERT_FALSE(view_at(r, 70'000, 192, view));
  expect_bytes(view, 70'000, 192);
  EXPECT_EQ(r.block_start, 70'000);
  EXPECT_EQ(view.size(), kBlockSize);
}

// A file too large to hold whole: the test file, grown past the bound with
// a hole.
TEST_F(BlockReaderTest, AJumpReadsWhatIsAskedAndCarryingOnReadsABlock) {
  std::filesystem::resize_file(path, kHeldWhole + 1);
  ASSERT_FALSE(open_reader(path, r));
  std::span<const uint8_t> view;
  ASSERT_FALSE(view_jump_at(r, 90'000, 300, view));
  expect_bytes(view, 90'000, 300);
  EXPECT_EQ(view.size(), 300u);
  // Inside what was read, nothing more is read.
  ASSERT_FALSE(view_jump_at(r, 90'100, 200, view));
  expect_bytes(view, 90'100, 200);
  EXPECT_EQ(r.block_start, 90'000);
  // Where the block ends, a whole block, as a walk in order wants.
  ASSERT_FALSE(view_jump_at(r, 90'300, 10, view));
  expect_bytes(view, 90'300, 10);
  EXPECT_EQ(view.size(), kBlockSize);
  // A jump back reads just what it asks for again, and never past the end.
  ASSERT_FALSE(view_jump_at(r, 1'000, 128, view));
  expect_bytes(view, 1'000, 128);
  EXPECT_EQ(view.size(), 128u);
  ASSERT_FALSE(view_jump_at(r, r.size - 50, 128, view));
  EXPECT_EQ(view.size(), 50u);
}

TEST_F(BlockReaderTest, AFileSmallEnoughIsReadWholeAtItsFirstJumpAndHeld) {
  std::span<const uint8_t> view;
  ASSERT_FALSE(view_jump_at(r, 90'000, 300, view));
  expect_bytes(view, 90'000, 300);
  EXPECT_EQ(view.size(), static_cast<size_t>(kSize - 90'000));
  // Every later jump, back or on, is a view of what is held.
  for (const int64_t offset : {int64_t{1'000}, int64_t{150'000}, kSize - 50}) {
    ASSERT_FALSE(view_jump_at(r, offset, 128, view));
    expect_bytes(view, offset, std::min<size_t>(128, static_cast<size_t>(kSize - offset)));
    EXPECT_EQ(view.data(), r.block.data() + offset);
  }
  ASSERT_FALSE(view_jump_at(r, kSize, 1, view));
  EXPECT_TRUE(view.empty());
}

}  // namespace
}  // namespace pkt
