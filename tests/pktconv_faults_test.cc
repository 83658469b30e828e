// The converter under failures it cannot prevent: a full disk, a line file
// cut short, an interrupt, a kill. Whatever stops it, the new packet holds
// exactly the messages converted before the stop, each one complete and
// byte for byte what a clean run writes, and the old packet is unchanged.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>

#include "condense/body_buffer.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "harness.h"
#include "mixed_packet.h"
#include "packet_check.h"
#include "yardstick.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;
const std::string kPktdump = PKTDUMP_PATH;

// ---- A full disk

// A symbolic link named like a new file makes it /dev/full, where every
// write fails with "no space".
TEST(FullDisk, BodyFileStopsWith101AtTheFirstBodyAfterTheEmptyOnes) {
  Yardstick y({message("A", "B", "S", {}), message("C", "D", "T", {""}),
               message("E", "F", "U", {"hello\x01"}), message("G", "H", "V", {"x"})});
  TempDir out;
  std::filesystem::create_symlink("/dev/full", out / "NEW.PLD");

  Outcome o = run(kPktconv, {y.old_base, out / "NEW"});
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.out, stop_message(101, "0002:0030"));
  EXPECT_EQ(last_count(o.err), 3);
  // The two empty bodies needed no write; their records are whole.
  const std::string plp = read_file(out / "NEW.PLP");
  EXPECT_EQ(plp, y.clean.plp.substr(0, 2 * POLDPTRRCD_SIZE));
  EXPECT_EQ(check_new_packet(plp, ""), "");
  EXPECT_TRUE(read_old(y.old_base) == y.old);
}

TEST(FullDisk, PointerFileStopsWith101AfterTheFirstBody) {
  Yardstick y({message("A", "B", "S", {"hello\x01"}), message("C", "D", "T", {"x"})});
  TempDir out;
  std::filesystem::create_symlink("/dev/full", out / "NEW.PLP");

  Outcome o = run(kPktconv, {y.old_base, out / "NEW"});
  EXPECT_EQ(o.status, 101);
  EXPECT_EQ(o.out, stop_message(101, "0001:0030"));
  EXPECT_EQ(last_count(o.err), 1);
  // The body went first, whole; no record refers to it.
  EXPECT_EQ(read_file(out / "NEW.PLD"), y.clean.pld.substr(0, bodies_end(y.clean.plp, 1)));
  EXPECT_TRUE(read_old(y.old_base) == y.old);
}

// A disk that fills up part way through the run: no file may grow past the
// limit, so the write that would pass it stores what fits and the next
// one fails. Whichever file reaches the limit first, the messages before
// are whole and the bytes written are the clean run's; a record cut short
// is taken back, so that only body bytes stay past the last record. The
// first twenty messages have no body: the limits up to 3,840 bytes cut the
// pointer file alone, at and between record boundaries.
TEST(FullDisk, FillingUpMidRunKeepsEveryEarlierMessage) {
  for (const size_t more : kMoreMessages) {
    SCOPED_TRACE(std::to_string(more) + " more messages");
    Yardstick y(medium_packet(more));
    bool stopped_in[2] = {false, false};  // in a record write, in a body write
    for (const uint64_t limit : {100, 192, 1000, 2000, 3839, 3840, 4000, 9000, 20000, 40000}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      // The clean run's writes in order: each message's body, then its record.
      size_t at = 0;
      bool in_body = false;
      for (; at < y.messages; ++at) {
        if (static_cast<uint64_t>(bodies_end(y.clean.plp, at + 1)) > limit) {
          in_body = true;
          break;
        }
        if ((at + 1) * POLDPTRRCD_SIZE > limit) break;
      }
      ASSERT_LT(at, y.messages) << "the limit is never reached";
      stopped_in[in_body] = true;

      TempDir out;
      RunOptions options;
      options.file_size_limit = limit;
      Outcome o = run(kPktconv, {y.old_base, out / "NEW"}, options);
      EXPECT_EQ(o.status, 101);
      EXPECT_EQ(o.out, stop_message(101, in_body ? "0002:0030" : "0001:0030"));
      EXPECT_EQ(last_count(o.err), static_cast<int64_t>(at + 1));
      const NewFiles got = read_new(out / "NEW");
      EXPECT_EQ(got.plp.size(), at * POLDPTRRCD_SIZE);
      EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
      EXPECT_EQ(check_clean_prefix(got.plp, got.pld, y.clean.plp, y.clean.pld, at), "");
      const Outcome checked = run(kPktdump, {"check", out / "NEW"});
      EXPECT_EQ(checked.status, 0) << checked.out;
      if (in_body) {
        EXPECT_EQ(got.pld.size(), limit);
      } else {
        // The failed message's body is whole, with no record for it.
        EXPECT_EQ(got.pld.size(), static_cast<size_t>(bodies_end(y.clean.plp, at + 1)));
      }
      EXPECT_TRUE(read_old(y.old_base) == y.old);
    }
    EXPECT_TRUE(stopped_in[0] && stopped_in[1]);
  }
}

// ---- A line file cut short

TEST(CutLineFile, StopsWith100AtTheMessageWhoseLinesRunPastTheEnd) {
  for (const size_t more : kMoreMessages) {
    SCOPED_TRACE(std::to_string(more) + " more messages");
    Yardstick y(medium_packet(more));
    // A long message: its first block has reached the body file by the time
    // its last line is read.
    const size_t long_one = 20 + 15 - 1;
    const OLDPOINTER rec = y.old_record(long_one);
    ASSERT_EQ(rec.RECORDS, 120);
    const size_t first = static_cast<size_t>(rec.WHERE) * DATARECORD_SIZE;
    size_t short_one = 20;
    while (y.old_record(short_one).RECORDS < 2) ++short_one;
    const size_t short_first = static_cast<size_t>(y.old_record(short_one).WHERE) * DATARECORD_SIZE;

    struct Case {
      const char* what;
      size_t message;   // from 0
      size_t dto_size;  // where the line file ends
    } cases[] = {
        {"at a record boundary inside a short message", short_one, short_first + DATARECORD_SIZE},
        {"in a fragment inside a short message", short_one, short_first + DATARECORD_SIZE + 50},
        {"in a fragment at a message's first record", short_one, short_first + 3},
        {"after the first block of a long message", long_one, first + 119 * DATARECORD_SIZE},
        {"in a fragment after that block", long_one, first + 119 * DATARECORD_SIZE + 127},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      TempDir dir;
      write_file(dir / "OLD.PTO", y.old.pto);
      write_file(dir / "OLD.DTO", y.old.dto.substr(0, k.dto_size));

      Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
      EXPECT_EQ(o.status, 100);
      EXPECT_EQ(o.out, stop_message(100, "0004:0020"));
      EXPECT_EQ(last_count(o.err), static_cast<int64_t>(k.message + 1));
      const NewFiles got = read_new(dir / "NEW");
      EXPECT_EQ(got.plp.size(), k.message * POLDPTRRCD_SIZE);
      EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
      EXPECT_EQ(check_clean_prefix(got.plp, got.pld, y.clean.plp, y.clean.pld, k.message), "");
      // Whole blocks of the failed message stay, with no record for them.
      const size_t orphans = got.pld.size() - static_cast<size_t>(bodies_end(got.plp, k.message));
      EXPECT_EQ(orphans, k.message == long_one ? BUFFSIZE : 0u);
      EXPECT_EQ(read_file(dir / "OLD.DTO"), y.old.dto.substr(0, k.dto_size));
      EXPECT_EQ(read_file(dir / "OLD.PTO"), y.old.pto);
    }
  }
}

// ---- No thread to be had

// A user who may start no more processes or threads: the writer thread
// cannot be started, and a packet large enough for it is written as a
// small one is, to the same bytes. A user of its own, so that no other
// test's process counts against the limit.
TEST(NoThreadLeft, LargePacketIsWrittenInPlace) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to another user";
  constexpr unsigned kLoneUser = 64999;
  Yardstick y(medium_packet(300));
  TempDir dir(shared_temp_parent());
  chmod(dir.path.c_str(), 0777);
  write_file(dir / "OLD.PTO", y.old.pto);
  write_file(dir / "OLD.DTO", y.old.dto);
  RunOptions options;
  options.cwd = dir.path;
  options.uid = kLoneUser;
  options.process_limit = 1;

  // In a sanitized build, LeakSanitizer's check at exit needs a thread of
  // its own, which the limit refuses too: it is left out of this run.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  const std::string kept = sanitizer ? std::string(sanitizer) + ":" : "";
  options.environment = {"ASAN_OPTIONS=" + kept + "detect_leaks=0"};
  Outcome o = run(kPktconv, {"OLD", "NEW"}, options);
  ASSERT_EQ(o.status, 0) << o.out;
  EXPECT_EQ(last_count(o.err), static_cast<int64_t>(y.messages));
  const NewFiles got = read_new(dir / "NEW");
  EXPECT_TRUE(got.plp == y.clean.plp && got.pld == y.clean.pld);
}

// ---- Interrupts and kills at random moments

// A packet of 20,000 messages, long enough that a signal lands while
// messages are being converted, with a long message every 2,000th.
class LargePacket : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    yardstick = new Yardstick(mixed_messages(20000, 20240615, 2000));
  }
  static void TearDownTestSuite() {
    delete yardstick;
    yardstick = nullptr;
  }

  // Runs the converter into `new_base` and sends `signal` once the console
  // has shown the count `at`, `delay` microseconds later.
  static Outcome run_signalled(const std::string& new_base, int signal, int64_t at,
                               useconds_t delay) {
    bool sent = false;
    RunOptions options;
    options.on_console = [&](pid_t pid, const std::string& err) {
      if (sent || last_count(err) < at) return;
      usleep(delay);
      kill(pid, signal);
      sent = true;
    };
    return run(kPktconv, {yardstick->old_base, new_base}, options);
  }

  static Yardstick* yardstick;
  static constexpr int kRepeats = 15;
  std::mt19937 rng{1993};
};

Yardstick* LargePacket::yardstick = nullptr;

// An interrupt is taken right after the next running count, before that
// message is begun: the new packet then holds exactly the messages before
// it, and not a byte more. One that comes after the last count has nothing
// left to stop, and the run ends normally.
TEST_F(LargePacket, InterruptKeepsExactlyTheMessagesConvertedBeforeIt) {
  const Yardstick& y = *yardstick;
  int interrupted = 0;
  for (int r = 0; r < kRepeats; ++r) {
    const int64_t at = 1 + static_cast<int64_t>(rng() % y.messages);
    const useconds_t delay = static_cast<useconds_t>(rng() % 2000);
    SCOPED_TRACE("signal after count " + std::to_string(at) + " and " +
                 std::to_string(delay) + " us");
    TempDir out;
    Outcome o = run_signalled(out / "NEW", SIGINT, at, delay);
    const NewFiles got = read_new(out / "NEW");
    EXPECT_EQ(o.out, "");
    EXPECT_TRUE(read_old(y.old_base) == y.old);
    if (o.status == 0) {
      EXPECT_EQ(last_count(o.err), static_cast<int64_t>(y.messages));
      EXPECT_TRUE(got.plp == y.clean.plp && got.pld == y.clean.pld);
      continue;
    }
    ++interrupted;
    EXPECT_EQ(o.status, 255);
    EXPECT_TRUE(o.err.ends_with("\r^C\r\n")) << o.err.substr(o.err.size() - 20);
    const int64_t shown = last_count(o.err);
    ASSERT_GE(shown, at);
    const size_t converted = static_cast<size_t>(shown - 1);
    EXPECT_EQ(got.plp.size(), converted * POLDPTRRCD_SIZE);
    EXPECT_EQ(got.pld.size(), static_cast<size_t>(bodies_end(y.clean.plp, converted)));
    EXPECT_EQ(check_clean_prefix(got.plp, got.pld, y.clean.plp, y.clean.pld, converted), "");
    EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
  }
  EXPECT_GT(interrupted, 0);
  RecordProperty("interrupted", interrupted);
}

// A kill gives no chance to finish anything. What reached the files is
// the clean run's bytes, every whole record's body is there before it,
// and a run appended to the same packet afterwards completes it: its
// records are the clean run's, moved past whatever the killed run left.
TEST_F(LargePacket, KillLeavesAConsistentPacketThatALaterRunAppendsTo) {
  const Yardstick& y = *yardstick;
  int killed = 0, torn_records = 0, orphan_bodies = 0;
  for (int r = 0; r < kRepeats; ++r) {
    const int64_t at = 1 + static_cast<int64_t>(rng() % y.messages);
    const useconds_t delay = static_cast<useconds_t>(rng() % 2000);
    SCOPED_TRACE("kill after count " + std::to_string(at) + " and " +
                 std::to_string(delay) + " us");
    TempDir out;
    Outcome o = run_signalled(out / "NEW", SIGKILL, at, delay);
    ASSERT_TRUE(o.status == 128 + SIGKILL || o.status == 0) << o.status;
    killed += o.status != 0;
    const NewFiles got = read_new(out / "NEW");
    const size_t whole = got.plp.size() / POLDPTRRCD_SIZE;
    const size_t tail = got.plp.size() % POLDPTRRCD_SIZE;
    torn_records += tail != 0;
    orphan_bodies += got.pld.size() > static_cast<size_t>(bodies_end(got.plp, whole));
    EXPECT_EQ(check_new_packet(got.plp, got.pld), "");
    EXPECT_EQ(check_clean_prefix(got.plp, got.pld, y.clean.plp, y.clean.pld, whole), "");
    EXPECT_EQ(got.plp.substr(whole * POLDPTRRCD_SIZE),
              y.clean.plp.substr(whole * POLDPTRRCD_SIZE, tail));
    EXPECT_TRUE(read_old(y.old_base) == y.old);

    Outcome again = run(kPktconv, {y.old_base, out / "NEW"});
    ASSERT_EQ(again.status, 0) << again.out;
    const NewFiles all = read_new(out / "NEW");
    EXPECT_EQ(check_new_packet(all.plp, all.pld), "");
    ASSERT_EQ(all.plp.size(), (whole + y.messages) * POLDPTRRCD_SIZE);
    // Megabytes: compared without printing them.
    EXPECT_TRUE(all.plp.substr(0, whole * POLDPTRRCD_SIZE) ==
                got.plp.substr(0, whole * POLDPTRRCD_SIZE));
    EXPECT_TRUE(all.pld.substr(0, got.pld.size()) == got.pld);
    EXPECT_TRUE(all.pld.substr(got.pld.size()) == y.clean.pld);
    // WHERE, at offset 156, is all that moves.
    const int64_t shift = static_cast<int64_t>(got.pld.size());
    for (size_t i = 0; i < y.messages; ++i) {
      const std::string moved = all.plp.substr((whole + i) * POLDPTRRCD_SIZE, POLDPTRRCD_SIZE);
      const std::string clean = y.clean.plp.substr(i * POLDPTRRCD_SIZE, POLDPTRRCD_SIZE);
      const auto where = [](const std::string& rec) {
        return get_i32(reinterpret_cast<const uint8_t*>(rec.data()) + 156);
      };
      ASSERT_EQ(where(moved), where(clean) + shift) << "record " << i;
      ASSERT_TRUE(moved.substr(0, 156) == clean.substr(0, 156) &&
                  moved.substr(160) == clean.substr(160))
          << "record " << i;
    }
  }
  EXPECT_GT(killed, 0);
  RecordProperty("killed", killed);
  RecordProperty("torn_records", torn_records);
  RecordProperty("orphan_bodies", orphan_bodies);
}

}  // namespace
}  // namespace pkt::test
