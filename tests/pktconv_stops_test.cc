// Every stop of the converter, provoked through the fault seam of
// pktconv_faults (src/platform/fault_seam.h): each location of the manual
// page's list of stops, each exit status a failed operation gives, the read
// errors, and a loop over every write, flush, close and console write a
// run makes. After each stop the new packet holds exactly what the run had
// written before the failed operation, byte for byte a clean run's: every
// whole message before it and no record of the one it stopped, which
// pktdump checks without a problem. The old packet is never changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "condense/body_buffer.h"
#include "formats/new_pointer.h"
#include "harness.h"
#include "packet_check.h"
#include "yardstick.h"

namespace pkt::test {
namespace {

const std::string kFaulty = PKTCONV_FAULTS_PATH;
const std::string kPktdump = PKTDUMP_PATH;

Outcome run_with_fault(const Yardstick& y, const std::string& new_base,
                       const std::string& fault) {
  RunOptions options;
  options.environment = {"PKT_FAULT=" + fault};
  return run(kFaulty, {y.old_base, new_base}, options);
}

// The new pair `new_base` after a stop: the pair it started from
// (`before`), then the clean run's first `records` records and first
// `body_bytes` bytes of body. pktdump checks it without a problem once
// both files are there.
void expect_new_pair(const Yardstick& y, const std::string& new_base, const NewFiles& before,
                     size_t records, size_t body_bytes) {
  const NewFiles got = read_new(new_base);
  const std::string plp = before.plp + y.clean.plp.substr(0, records * POLDPTRRCD_SIZE);
  const std::string pld = before.pld + y.clean.pld.substr(0, body_bytes);
  // Compared without printing them: they may be long.
  EXPECT_TRUE(got.plp == plp) << "pointer file of " << got.plp.size() << " bytes, not "
                              << plp.size();
  EXPECT_TRUE(got.pld == pld) << "body file of " << got.pld.size() << " bytes, not "
                              << pld.size();
  EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
  if (exists(new_base + ".PLP") && exists(new_base + ".PLD")) {
    const Outcome check = run(kPktdump, {"--new", "check", new_base});
    EXPECT_EQ(check.status, 0) << check.out;
  }
  EXPECT_TRUE(read_old(y.old_base) == y.old);
}

// The body sizes of the clean run's records, in order.
std::vector<size_t> body_sizes(const Yardstick& y) {
  std::vector<size_t> sizes;
  for (const POLDPTRRCD& r : read_new_pointers(y.dir / "CLEAN.PLP")) {
    sizes.push_back(static_cast<size_t>(r.RECORDS));
  }
  return sizes;
}

// A small packet: a first message of three lines (a body of one block, its
// record the second write, its lines the first 384 bytes of the line
// file), then mixed ones, a long one of several blocks every fourth.
std::vector<OldMessage> small_packet() {
  std::vector<OldMessage> list = {
      message("Alice", "All", "First", {"one\x01", "two   two\x01", "three\x01"})};
  for (OldMessage& m : mixed_messages(11, 5, 4)) list.push_back(std::move(m));
  return list;
}

// ---- Every stop location

// How the new pair stands when the run starts.
enum class Start {
  kFresh,   // no new pair: both files are created
  kAppend,  // a new pair from an earlier run, opened and appended to
};

constexpr size_t kEvery = std::numeric_limits<size_t>::max();

struct Stop {
  const char* where;
  const char* fault;  // PKT_FAULT
  int status;
  Start start;
  size_t records;      // records of the run on the new pair after the stop; kEvery: all
  size_t bodies = 0;   // messages whose bodies are there too, when more than `records`
  size_t orphan = 0;   // body bytes of the stopped message written besides
};

// The operations' order: the console line "Opening NEW.PL?", the new
// pointer file (create or open, its identity, lock, size, seek), the new
// body file (create or open, identity, size, seek), "Opening OLD.?TO", the
// old pointer file (open, identity), the old line file (open, identity),
// the old pointer file's size; per message a count, its body blocks and its
// record; the flush of the body file and of the pointer file; the closes of
// the new pointer, old pointer, new body and old line files.
const Stop kStops[] = {
    {"0001:0010", "open 1 EACCES", 5, Start::kAppend, 0},
    {"0001:0011", "create 1 ENOTDIR", 3, Start::kFresh, 0},
    {"0001:0011", "id 1 EIO", 162, Start::kFresh, 0},
    {"0001:0012", "size 1 ENXIO", 152, Start::kFresh, 0},
    {"0001:0013", "seek 1 EBADF", 6, Start::kFresh, 0},
    {"0001:0014", "lock 1 EIO", 162, Start::kFresh, 0},
    {"0001:0030", "write 2 EIO", 160, Start::kFresh, 0, 1},
    {"0001:0030", "write 2 ENOSPC", 101, Start::kFresh, 0, 1},
    {"0001:0040", "close 1 EIO", 162, Start::kFresh, kEvery},
    {"0001:0041", "flush 2 EIO", 160, Start::kFresh, kEvery},
    {"0002:0010", "open 2 EMFILE", 4, Start::kAppend, 0},
    {"0002:0011", "create 2 EROFS", 150, Start::kFresh, 0},
    {"0002:0011", "id 2 EACCES", 5, Start::kFresh, 0},
    {"0002:0012", "size 2 EIO", 162, Start::kFresh, 0},
    {"0002:0013", "seek 2 EIO", 162, Start::kFresh, 0},
    {"0002:0030", "write 1 ENOSPC", 101, Start::kFresh, 0},
    {"0002:0030", "write 1 short 10", 101, Start::kFresh, 0, 0, 10},
    {"0002:0040", "close 3 EIO", 162, Start::kFresh, kEvery},
    {"0002:0041", "flush 1 ENOSPC", 101, Start::kFresh, kEvery},
    {"0003:0010", "open 1 ENOENT", 2, Start::kFresh, 0},
    {"0003:0010", "id 3 EIO", 162, Start::kFresh, 0},
    {"0003:0012", "size 3 EIO", 162, Start::kFresh, 0},
    {"0003:0020", "read 1 EIO", 161, Start::kFresh, 0},
    {"0003:0020", "read 1 short", 100, Start::kFresh, 0},
    // The first record whole, the rest of the block missing.
    {"0003:0020", "read 1 short 192", 100, Start::kFresh, 0},
    {"0003:0040", "close 2 EIO", 162, Start::kFresh, kEvery},
    {"0004:0010", "open 2 EACCES", 5, Start::kFresh, 0},
    {"0004:0020", "read 2 EIO", 161, Start::kFresh, 0},
    {"0004:0020", "read 2 short", 100, Start::kFresh, 0},
    // One byte short of the first message's lines.
    {"0004:0020", "read 2 EIO 383", 161, Start::kFresh, 0},
    {"0004:0020", "read 2 short 383", 100, Start::kFresh, 0},
    {"0004:0040", "close 4 EIO", 162, Start::kFresh, kEvery},
    {"0005:0030", "console 1 EIO", 160, Start::kFresh, 0},
    {"0005:0030", "console 2 EIO", 160, Start::kFresh, 0},
    {"0005:0030", "console 3 EIO", 160, Start::kFresh, 0},
    {"0005:0030", "console 5 ENOSPC 1", 101, Start::kFresh, 2},
};

TEST(Stops, EveryLocationStopsWithItsStatusAndKeepsTheMessagesBefore) {
  const Yardstick y(small_packet());
  // The rows count on the first message's 384 bytes of lines and its body
  // of one block.
  ASSERT_EQ(y.old_record(0).RECORDS * DATARECORD_SIZE, 384u);
  ASSERT_LT(body_sizes(y)[0], BUFFSIZE);
  for (const Stop& s : kStops) {
    SCOPED_TRACE(std::string(s.where) + ", PKT_FAULT=\"" + s.fault + "\"");
    TempDir out;
    NewFiles before;
    if (s.start == Start::kAppend) {
      write_file(out / "NEW.PLP", y.clean.plp);
      write_file(out / "NEW.PLD", y.clean.pld);
      before = y.clean;
    }
    const Outcome o = run_with_fault(y, out / "NEW", s.fault);
    EXPECT_EQ(o.status, s.status);
    EXPECT_EQ(o.out, stop_message(s.status, s.where));
    const size_t records = s.records == kEvery ? y.messages : s.records;
    const size_t bodies = std::max(records, s.bodies);
    expect_new_pair(y, out / "NEW", before, records,
                    static_cast<size_t>(bodies_end(y.clean.plp, bodies)) + s.orphan);
  }
}

// Locations that no failed operation gives: a body past 2 GiB is a limit
// of the record layout, provoked by Convert.BodyPastTwoGibibytesStopsWith101.
const std::set<std::string> kNoOperation = {"0002:0050"};

// The manual page's list of stops and kStops name the same locations: a
// location added to one is added to the other.
TEST(Stops, TableCoversEveryLocationOfTheManualPage) {
  const std::string page = read_file(PKTCONV_MANUAL_PATH);
  ASSERT_FALSE(page.empty());
  // Its items, under DIAGNOSTICS: .B SSSS:OOOO
  std::set<std::string> documented;
  std::istringstream lines(page);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(".B 000") && line.size() == 12 && line[7] == ':') {
      documented.insert(line.substr(3, 9));
    }
  }
  std::set<std::string> provoked = kNoOperation;
  for (const Stop& s : kStops) provoked.insert(s.where);
  EXPECT_EQ(provoked, documented);
}

// A line read serves the message that asked for it and reads ahead for the
// next ones. When it fails past the lines the message needs, the message
// is converted; the next one reads its lines again, and the run goes on
// as if nothing had failed.
TEST(Stops, ReadFailingPastTheLinesAMessageNeedsStopsNothing) {
  const Yardstick y(small_packet());
  ASSERT_EQ(y.old_record(0).RECORDS * DATARECORD_SIZE, 384u);
  // The first read of the line file fails after the first message's 384
  // bytes, or in the middle of the next message's first record.
  for (const char* fault : {"read 2 EIO 384", "read 2 short 384", "read 2 ENXIO 384",
                            "read 2 EIO 434"}) {
    SCOPED_TRACE(fault);
    TempDir out;
    const Outcome o = run_with_fault(y, out / "NEW", fault);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(last_count(o.err), static_cast<int64_t>(y.messages));
    expect_new_pair(y, out / "NEW", {}, y.messages, y.clean.pld.size());
  }
}

// The seam is the test build's alone: the shipped converter takes no
// notice of PKT_FAULT.
TEST(Stops, ShippedConverterHasNoSeam) {
  const Yardstick y(small_packet());
  TempDir out;
  RunOptions options;
  options.environment = {"PKT_FAULT=console 1 EIO"};
  const Outcome o = run(PKTCONV_PATH, {y.old_base, out / "NEW"}, options);
  EXPECT_EQ(o.status, 0) << o.out;
  expect_new_pair(y, out / "NEW", {}, y.messages, y.clean.pld.size());
}

// ---- Every write of a run

// An operation of a clean run that puts something out, in the run's order,
// with the stop its failure makes and what has reached the new pair and
// the console before it.
struct Output {
  const char* kind;  // PKT_FAULT's
  const char* where;
  size_t records;     // whole records before it
  size_t body_bytes;  // body bytes before it
  size_t bytes;       // the bytes it writes; 0 on the console, where none are kept
  int64_t shown;      // the last count on the console before it
};

std::vector<Output> outputs_of(const Yardstick& y) {
  std::vector<Output> ops = {{"console", "0005:0030", 0, 0, 0, 0},
                             {"console", "0005:0030", 0, 0, 0, 0}};
  const std::vector<size_t> sizes = body_sizes(y);
  size_t body = 0;
  for (size_t i = 0; i < sizes.size(); ++i) {
    const auto shown = static_cast<int64_t>(i);
    ops.push_back({"console", "0005:0030", i, body, 0, shown});
    for (size_t left = sizes[i]; left > 0;) {
      const size_t block = std::min<size_t>(left, BUFFSIZE);
      ops.push_back({"write", "0002:0030", i, body, block, shown + 1});
      body += block;
      left -= block;
    }
    ops.push_back({"write", "0001:0030", i, body, POLDPTRRCD_SIZE, shown + 1});
  }
  const size_t n = sizes.size();
  const auto all = static_cast<int64_t>(n);
  for (const char* where : {"0002:0041", "0001:0041"}) ops.push_back({"flush", where, n, body, 0, all});
  for (const char* where : {"0001:0040", "0003:0040", "0002:0040", "0004:0040"}) {
    ops.push_back({"close", where, n, body, 0, all});
  }
  return ops;
}

// The errors the loop makes the Nth operation of a kind fail with, in
// turn, and the status each gives. With `keeps_half`, a failed write
// writes half its bytes first: they stay in the body file, and are cut
// from the pointer file.
struct LoopError {
  const char* kind;
  const char* error;
  int status;
  bool keeps_half;
};
constexpr LoopError kLoopErrors[] = {
    {"write", "EIO", 160, false},    {"write", "ENOSPC", 101, true},
    {"write", "short", 101, true},   {"console", "EIO", 160, false},
    {"console", "ENOSPC", 101, false}, {"flush", "EIO", 160, false},
    {"flush", "ENOSPC", 101, false}, {"close", "EIO", 162, false},
};

// In the manner of SQLite's I/O error tests: for each kind of output, the
// first operation of that kind fails, then the second, and so on until the
// run makes fewer than N of them and ends as a clean run does. Each stop is
// the one its operation gives, and the new pair holds exactly what was
// written before it. With a `stride` above 1, only every stride-th of the
// operations between the first and the last ten of a kind is tried.
void fail_every_output(const Yardstick& y, size_t stride) {
  const std::vector<Output> ops = outputs_of(y);
  for (const char* kind : {"write", "console", "flush", "close"}) {
    std::vector<LoopError> errors;
    for (const LoopError& e : kLoopErrors) {
      if (std::string_view(e.kind) == kind) errors.push_back(e);
    }
    std::vector<const Output*> of_kind;
    for (const Output& op : ops) {
      if (std::string_view(op.kind) == kind) of_kind.push_back(&op);
    }
    for (size_t n = 1;; ++n) {
      if (n > 10 && n + 10 <= of_kind.size() && n % stride != 0) continue;
      const LoopError& e = errors[(n - 1) % errors.size()];
      const Output* op = n <= of_kind.size() ? of_kind[n - 1] : nullptr;
      const size_t keep = op && e.keeps_half && op->bytes > 0 ? op->bytes / 2 : 0;
      const std::string fault = std::string(kind) + " " + std::to_string(n) + " " + e.error +
                                (keep ? " " + std::to_string(keep) : "");
      SCOPED_TRACE("PKT_FAULT=\"" + fault + "\"");
      TempDir out;
      const Outcome o = run_with_fault(y, out / "NEW", fault);
      if (op == nullptr) {
        EXPECT_EQ(o.status, 0) << o.out;
        expect_new_pair(y, out / "NEW", {}, y.messages, y.clean.pld.size());
        break;
      }
      EXPECT_EQ(o.status, e.status);
      EXPECT_EQ(o.out, stop_message(e.status, op->where));
      EXPECT_EQ(last_count(o.err), op->shown);
      const bool in_body = std::string_view(op->where) == "0002:0030";
      expect_new_pair(y, out / "NEW", {}, op->records, op->body_bytes + (in_body ? keep : 0));
    }
  }
}

// A record write that fails part way leaves no torn record: the pointer
// file holds the whole records before it and nothing more, so that the
// packet checks clean until the next run appends.
TEST(Stops, FailedRecordWriteLeavesNoTornRecord) {
  const Yardstick y(small_packet());
  for (const Stop& s : {Stop{"0001:0030", "write 2 EIO 100", 160, Start::kFresh, 0, 1},
                        Stop{"0001:0030", "write 2 ENOSPC 191", 101, Start::kFresh, 0, 1},
                        Stop{"0001:0030", "write 2 short 1", 101, Start::kFresh, 0, 1}}) {
    SCOPED_TRACE(s.fault);
    TempDir out;
    const Outcome o = run_with_fault(y, out / "NEW", s.fault);
    EXPECT_EQ(o.status, s.status);
    EXPECT_EQ(o.out, stop_message(s.status, s.where));
    expect_new_pair(y, out / "NEW", {}, 0, static_cast<size_t>(bodies_end(y.clean.plp, 1)));
  }
}

// The cut is a size and a truncate of the pointer file. When it fails too,
// the torn bytes stay (the next run appends over them) and the stop is the
// write's all the same.
TEST(Stops, TornRecordStaysWhenItCannotBeCutBack) {
  const Yardstick y(small_packet());
  for (const char* fault : {"write 2 short 100; truncate 1 EIO", "write 2 short 100; size 4 EIO"}) {
    SCOPED_TRACE(fault);
    TempDir out;
    const Outcome o = run_with_fault(y, out / "NEW", fault);
    EXPECT_EQ(o.status, 101);
    EXPECT_EQ(o.out, stop_message(101, "0001:0030"));
    const NewFiles got = read_new(out / "NEW");
    EXPECT_EQ(got.plp, y.clean.plp.substr(0, 100));
    EXPECT_EQ(got.pld, y.clean.pld.substr(0, bodies_end(y.clean.plp, 1)));
    EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
  }
}

TEST(StopLoop, EveryOutputOfASmallRun) { fail_every_output(Yardstick(medium_packet(0)), 1); }

// Large enough for the writes to be made on a second thread: every stop is
// the same as with one. The writer works through the same operations, so
// the first and last of each kind and a sample between are enough.
TEST(StopLoop, OutputsOfARunWrittenOnASecondThread) {
  fail_every_output(Yardstick(medium_packet(300)), 7);
}

}  // namespace
}  // namespace pkt::test
