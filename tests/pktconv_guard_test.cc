// What the programs guard against in the world around them (POSIX): the
// standard streams a caller closed, old files that are no regular file,
// another run holding the new packet, a new file that is an old one, a new
// file that is a device, a disk that fails only when the cache is written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "harness.h"
#include "mixed_packet.h"

namespace pkt::test {
namespace {

const std::string kPktconv = PKTCONV_PATH;
const std::string kPktdump = PKTDUMP_PATH;

struct NewFiles {
  std::string plp, pld;
  bool operator==(const NewFiles&) const = default;
};

NewFiles read_new(const std::string& base) {
  return {read_file(base + ".PLP"), read_file(base + ".PLD")};
}

// Closed standard streams are opened on /dev/null first: otherwise the
// packet files would take their numbers and the console lines, or the stop
// message, would be written into the packet. That is all for pktconv,
// whose console is decoration; pktdump, whose output is the point, refuses
// to run.
TEST(ClosedStreams, LeaveThePacketAsARunWithThemOpenDoes) {
  TempDir dir;
  write_old_packet(dir / "OLD", {message("A", "B", "S", {"hello\x01", "world"}),
                                 message("C", "D", "T", {"x"})});
  // The same packet with its line file cut in the last message: the run
  // stops with 100 and a stop message on standard output.
  write_file(dir / "CUT.PTO", read_file(dir / "OLD.PTO"));
  write_file(dir / "CUT.DTO", read_file(dir / "OLD.DTO").substr(0, 2 * DATARECORD_SIZE + 5));

  struct Packet {
    const char* base;
    int status;
  } packets[] = {{"OLD", 0}, {"CUT", 100}};
  const std::vector<int> closings[] = {{1}, {1, 2}, {0, 1, 2}};
  for (const Packet& p : packets) {
    TempDir open_run;
    Outcome yardstick = run(kPktconv, {dir / p.base, open_run / "NEW"});
    ASSERT_EQ(yardstick.status, p.status) << yardstick.out;
    const NewFiles want = read_new(open_run / "NEW");
    for (const std::vector<int>& closed : closings) {
      SCOPED_TRACE(std::string(p.base) + ", " + std::to_string(closed.size()) + " closed");
      TempDir out;
      RunOptions options;
      options.closed_streams = closed;
      Outcome o = run(kPktconv, {dir / p.base, out / "NEW"}, options);
      EXPECT_EQ(o.status, p.status);
      EXPECT_TRUE(read_new(out / "NEW") == want);

      // pktdump's output is its result: without it the command cannot run.
      Outcome d = run(kPktdump, {"check", out / "NEW"}, options);
      EXPECT_EQ(d.status, 2);
    }
  }
}

// A FIFO with no writer would hold the open for ever, a device would feed
// the run endless bytes: either is refused at its open, at once, and the
// new packet stays empty. pktdump refuses them the same way.
TEST(OddOldFiles, AreRefusedAtOnce) {
  struct Case {
    const char* name;
    const char* device;  // nullptr: a FIFO
    const char* where;
  } cases[] = {
      {"OLD.PTO", nullptr, "0003:0010"},
      {"OLD.DTO", nullptr, "0004:0010"},
      {"OLD.PTO", "/dev/null", "0003:0010"},
      {"OLD.DTO", "/dev/zero", "0004:0010"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + (k.device ? k.device : "FIFO"));
    TempDir dir;
    write_old_packet(dir / "OLD", {message("A", "B", "S", {"hello\x01"})});
    std::filesystem::remove(dir / k.name);
    if (k.device) {
      std::filesystem::create_symlink(k.device, dir / k.name);
    } else {
      ASSERT_EQ(mkfifo((dir / k.name).c_str(), 0644), 0);
    }
    RunOptions options;
    options.time_limit = 10;

    const auto start = std::chrono::steady_clock::now();
    Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"}, options);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(o.status, 5);
    EXPECT_EQ(o.out, std::string("Runtime error 005 at ") + k.where + ".\r\n");
    EXPECT_EQ(read_file(dir / "NEW.PLP"), "");
    EXPECT_EQ(read_file(dir / "NEW.PLD"), "");

    Outcome d = run(kPktdump, {"--old", "check", dir / "OLD"}, options);
    EXPECT_EQ(d.status, 2);
    EXPECT_EQ(d.err, "pktdump: " + (dir / k.name) + ": Not a regular file\n");
  }
}

// A run waits while another holds the new packet, and the user can give up
// waiting: the run ends as interrupted, having written nothing and opened
// neither the body file nor the old packet.
TEST(LockHeld, InterruptEndsTheWaitWithNothingWritten) {
  TempDir dir;
  write_old_packet(dir / "OLD", {message("A", "B", "S", {"hello\x01"})});
  const int held = open((dir / "NEW.PLP").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  RunOptions options;
  options.time_limit = 10;
  options.on_console = [sent = false](pid_t pid, const std::string&) mutable {
    if (sent) return;
    usleep(200'000);  // long enough to be waiting for the lock
    kill(pid, SIGINT);
    sent = true;
  };
  Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"}, options);
  close(held);
  EXPECT_EQ(o.status, 255);
  EXPECT_EQ(o.err, "Opening " + (dir / "NEW") + ".PL?\r\n^C\r\n");
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(read_file(dir / "NEW.PLP"), "");
  EXPECT_FALSE(exists(dir / "NEW.PLD"));
}

// A new file that is an old one, or the other new one, under a second name
// (a symbolic or a hard link) is refused before anything is written: at
// the opening of the later of the two, with 5. The old packet stays as it
// was, and so does the file the link leads to.
TEST(LinkedFiles, NewFileThatIsAnotherOneIsRefused) {
  struct Case {
    const char* link;
    const char* target;
    const char* where;
  } cases[] = {
      {"NEW.PLP", "OLD.PTO", "0003:0010"},
      {"NEW.PLP", "OLD.DTO", "0004:0010"},
      {"NEW.PLD", "OLD.DTO", "0004:0010"},
      {"NEW.PLD", "OLD.PTO", "0003:0010"},
      {"NEW.PLD", "NEW.PLP", "0002:0010"},
  };
  for (const Case& k : cases) {
    for (const bool hard : {false, true}) {
      SCOPED_TRACE(std::string(k.link) + (hard ? " hard link to " : " symlink to ") +
                   k.target);
      TempDir dir;
      write_old_packet(dir / "OLD", {message("A", "B", "S", {"hello\x01", "world"}),
                                     message("C", "D", "T", {})});
      // A new pointer file that the run would append to.
      Outcome first = run(kPktconv, {dir / "OLD", dir / "NEW"});
      ASSERT_EQ(first.status, 0);
      const std::string old_pto = read_file(dir / "OLD.PTO");
      const std::string old_dto = read_file(dir / "OLD.DTO");
      const NewFiles new_before = read_new(dir / "NEW");
      std::filesystem::remove(dir / k.link);
      if (hard) {
        std::filesystem::create_hard_link(dir / k.target, dir / k.link);
      } else {
        std::filesystem::create_symlink(k.target, dir / k.link);
      }

      Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
      EXPECT_EQ(o.status, 5);
      EXPECT_EQ(o.out, std::string("Runtime error 005 at ") + k.where + ".\r\n");
      EXPECT_TRUE(read_file(dir / "OLD.PTO") == old_pto);
      EXPECT_TRUE(read_file(dir / "OLD.DTO") == old_dto);
      const bool pointer_linked = std::string(k.link) == "NEW.PLP";
      EXPECT_TRUE(pointer_linked ? read_file(dir / "NEW.PLD") == new_before.pld
                                 : read_file(dir / "NEW.PLP") == new_before.plp);
    }
  }
}

// A run that ends well flushes both new files to the disk; a device, which
// cannot be flushed, takes what is written and the run still ends with 0.
TEST(DeviceNewFiles, AreWrittenWithoutAFlush) {
  struct Case {
    const char* name;
    const char* device;
  } cases[] = {{"NEW.PLD", "/dev/full"}, {"NEW.PLD", "/dev/null"}, {"NEW.PLP", "/dev/null"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.name) + " " + k.device);
    TempDir dir;
    // Empty bodies: /dev/full takes no byte.
    write_old_packet(dir / "OLD", {message("A", "B", "S", {}), message("C", "D", "T", {})});
    std::filesystem::create_symlink(k.device, dir / k.name);
    Outcome o = run(kPktconv, {dir / "OLD", dir / "NEW"});
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.out, "");
  }
}

// A disk that takes every write into the cache and fails when the cache is
// written back: an ext4 file system on a loop device whose image lies on a
// 4 MiB tmpfs, far smaller than the image. Every write of the run succeeds;
// only the flush before the end can tell, and the run must not end with 0.
// Needs root, loop devices and mkfs.ext4; skipped with the reason otherwise.
class ThinDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    const std::string backing = dir / "backing", mounted = dir / "thin";
    std::filesystem::create_directory(backing);
    std::filesystem::create_directory(mounted);
    if (!sh("mount -t tmpfs -o size=4m tmpfs " + backing)) {
      GTEST_SKIP() << "cannot mount a tmpfs here";
    }
    backing_mounted_ = true;
    if (!sh("truncate -s 64M " + backing + "/image && mkfs.ext4 -q -F " + backing + "/image")) {
      GTEST_SKIP() << "no mkfs.ext4 here";
    }
    if (!sh("mount -o loop " + backing + "/image " + mounted)) {
      GTEST_SKIP() << "no loop devices here";
    }
    thin_mounted_ = true;
  }
  void TearDown() override {
    if (thin_mounted_) sh("umount " + (dir / "thin"));
    if (backing_mounted_) sh("umount " + (dir / "backing"));
  }

  static bool sh(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
  }

  TempDir dir;
  bool backing_mounted_ = false, thin_mounted_ = false;
};

TEST_F(ThinDisk, WriteBackErrorStopsTheRunAtTheFlush) {
  write_old_packet(dir / "OLD", mixed_messages(30000, 20240615, 2000));
  ASSERT_GT(std::filesystem::file_size(dir / "OLD.DTO"), 8u << 20) << "too small to fill 4 MiB";
  Outcome o = run(kPktconv, {dir / "OLD", dir / "thin/NEW"});
  EXPECT_TRUE(o.status == 101 || o.status == 160) << o.status;
  EXPECT_TRUE(o.out == "Runtime error " + std::to_string(o.status) + " at 0002:0041.\r\n" ||
              o.out == "Runtime error " + std::to_string(o.status) + " at 0001:0041.\r\n")
      << o.out;
}

}  // namespace
}  // namespace pkt::test
