// The writer, made at once and on its own thread: the same writes in the
// same order either way, and the first failure or an interrupt ends the
// writing with nothing queued after it written.
#include "run/write_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace pkt {
namespace {

// What the writer has made by the time each count is shown: the counts in
// order, and the sizes of both files at that moment. A count may fail, as
// a console write or the user's interrupt does.
class Recorder : public Progress {
 public:
  Recorder(const File& body, const File& pointers) : body_(body), pointers_(pointers) {}

  Failure opening(std::string_view, std::string_view) override { return {}; }
  Failure cannot_open(std::string_view) override { return {}; }
  Failure waiting() override { return {}; }
  Failure message_begun(int64_t count) override {
    counts.push_back(count);
    int64_t body_size = -1, pointer_size = -1;
    file_size(body_, body_size);
    file_size(pointers_, pointer_size);
    sizes.push_back({body_size, pointer_size});
    return count == fail_at_count ? failure : Failure{};
  }

  struct Sizes {
    int64_t body, pointers;
    bool operator==(const Sizes&) const = default;
  };
  std::vector<int64_t> counts;
  std::vector<Sizes> sizes;
  int64_t fail_at_count = -1;
  Failure failure;

 private:
  const File& body_;
  const File& pointers_;
};

// Messages of varied sizes, enough of them that the writer thread goes
// through several batches, by count of operations and by bytes.
struct Message {
  std::string body, record;
};

std::vector<Message> messages(size_t n) {
  std::mt19937 rng(1994);
  std::vector<Message> list(n);
  for (size_t i = 0; i < n; ++i) {
    const size_t size = i % 97 == 1 ? 0 : rng() % (i % 500 == 0 ? 40000 : 400);
    for (size_t k = 0; k < size; ++k) list[i].body += static_cast<char>('a' + (i + k) % 26);
    list[i].record = std::string(192, static_cast<char>(i));
  }
  return list;
}

const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

class WriteQueueTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("write_queue_test." + std::to_string(std::random_device{}()));
    std::filesystem::create_directory(dir);
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Opens a new file for writing, or an existing empty one read-only, where
  // every write fails.
  void open(const char* name, bool writable, File& f) {
    const std::string path = (dir / name).string();
    if (writable) {
      ASSERT_FALSE(create_file(path, f));
    } else {
      std::ofstream{path};
      ASSERT_FALSE(open_existing(path, Access::kReadRegular, f));
    }
  }

  std::string contents(const char* name) {
    std::ifstream in(dir / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  // Writes `list` as the run does (count, body, record) until a call
  // fails, and returns what finish() says, given `reading`.
  Failure write(WriteQueue& q, const std::vector<Message>& list, Failure reading = {}) {
    if (GetParam()) q.start_thread();
    for (size_t i = 0; i < list.size(); ++i) {
      Failure f = q.count(static_cast<int64_t>(i + 1));
      if (!f && !list[i].body.empty()) f = q.body(bytes(list[i].body), list[i].body.size());
      if (!f) f = q.record(bytes(list[i].record), list[i].record.size());
      if (f) return q.finish(f);
    }
    return q.finish(reading);
  }

  std::filesystem::path dir;
};

// The bodies and records of the first `n` messages, as the files hold them.
std::string bodies(const std::vector<Message>& list, size_t n) {
  std::string all;
  for (size_t i = 0; i < n; ++i) all += list[i].body;
  return all;
}
std::string records(const std::vector<Message>& list, size_t n) {
  std::string all;
  for (size_t i = 0; i < n; ++i) all += list[i].record;
  return all;
}

TEST_P(WriteQueueTest, WritesEverythingInTheRunsOrder) {
  const std::vector<Message> list = messages(12000);
  File body, pointers;
  open("B", true, body);
  open("P", true, pointers);
  Recorder progress(body, pointers);
  WriteQueue q(progress, body, pointers);
  const Failure reading{kShortRead, Location::kOldLineRead};
  const Failure f = write(q, list, reading);

  // A failure met while reading comes after every write queued before it.
  EXPECT_EQ(f.error, reading.error);
  EXPECT_EQ(f.where, reading.where);
  EXPECT_TRUE(contents("B") == bodies(list, list.size()));
  EXPECT_TRUE(contents("P") == records(list, list.size()));
  // Each count is shown after the writes of every message before it, and
  // before its own.
  ASSERT_EQ(progress.counts.size(), list.size());
  int64_t body_size = 0;
  for (size_t i = 0; i < list.size(); ++i) {
    ASSERT_EQ(progress.counts[i], static_cast<int64_t>(i + 1));
    const Recorder::Sizes expected{body_size, static_cast<int64_t>(i * 192)};
    ASSERT_EQ(progress.sizes[i], expected) << "at count " << i + 1;
    body_size += static_cast<int64_t>(list[i].body.size());
  }
}

// The first failure ends the writing, whichever write meets it: nothing
// queued after it is written, no count after it is shown, and the run
// ends with that failure, not with the reading side's.
TEST_P(WriteQueueTest, FirstFailureEndsTheWriting) {
  const std::vector<Message> list = messages(3000);
  const Failure interrupt{kInterrupted, Location::kUserInterrupt};
  const Failure console{160, Location::kConsoleWrite};
  struct Case {
    const char* what;
    bool body_writable, pointers_writable;
    int64_t failing_count;  // -1: no count fails
    Failure progress_failure;
    Location where;
    size_t whole;          // messages whose body and record are written
    size_t bodies;         // bodies written
    int64_t last_count;    // the last count shown
  } cases[] = {
      {"a body write", false, true, -1, {}, Location::kNewBodyWrite, 0, 0, 1},
      {"a record write", true, false, -1, {}, Location::kNewPointerWrite, 0, 1, 1},
      {"an interrupt at count 2500", true, true, 2500, interrupt, Location::kUserInterrupt,
       2499, 2499, 2500},
      {"a console write at count 7", true, true, 7, console, Location::kConsoleWrite, 6, 6, 7},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    File body, pointers;
    open("B", k.body_writable, body);
    open("P", k.pointers_writable, pointers);
    Recorder progress(body, pointers);
    progress.fail_at_count = k.failing_count;
    progress.failure = k.progress_failure;
    WriteQueue q(progress, body, pointers);
    const Failure f = write(q, list, {kShortRead, Location::kOldLineRead});

    EXPECT_TRUE(f);
    EXPECT_EQ(f.where, k.where);
    if (k.progress_failure) {
      EXPECT_EQ(f.error, k.progress_failure.error);
    }
    EXPECT_TRUE(contents("B") == bodies(list, k.bodies));
    EXPECT_TRUE(contents("P") == records(list, k.whole));
    ASSERT_FALSE(progress.counts.empty());
    EXPECT_EQ(progress.counts.back(), k.last_count);
    EXPECT_EQ(progress.counts.size(), static_cast<size_t>(k.last_count));
  }
}

INSTANTIATE_TEST_SUITE_P(AtOnceAndOnAThread, WriteQueueTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "OnAThread" : "AtOnce";
                         });

}  // namespace
}  // namespace pkt
