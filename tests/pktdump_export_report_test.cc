// What an export says it did: the closing line on standard error for every
// form, a first export and a second of the same packet; --quiet; a part
// that leaves no message; and the progress line, drawn only on a terminal
// and erased before the closing line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

const std::string kSample = std::string(EXAMPLES_DIR) + "/SAMPLE";  // 6 messages

// Runs the command after LOCK with its standard error a pseudo-terminal
// (MODE pty, and its input and output too) or a pipe (MODE pipe), and
// prints its status, a blank, and what it wrote there, as it was written.
// The command finds LOCK, an mbox's dot-lock, taken, and waits; the lock
// goes 1.2 s after it says so, so that the export runs for longer than a
// second on any machine.
constexpr std::string_view kWithLockHeld = R"(import os, pty, sys, time
mode, lock, cmd = sys.argv[1], sys.argv[2], sys.argv[3:]
open(lock, 'w').close()
if mode == 'pty':
    pid, fd = pty.fork()
else:
    fd, w = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.dup2(w, 2)
if pid == 0:
    os.execv(cmd[0], cmd)
if mode != 'pty':
    os.close(w)
seen = b''
held = True
while True:
    try:
        data = os.read(fd, 65536)
    except OSError:
        break
    if not data:
        break
    seen += data
    if held and b'waiting' in seen:
        time.sleep(1.2)
        os.remove(lock)
        held = False
_, status = os.waitpid(pid, 0)
sys.stdout.buffer.write(str(os.waitstatus_to_exitcode(status)).encode() + b' ' + seen)
)";

class ExportReport : public ::testing::Test {
 protected:
  Outcome dump(std::vector<std::string> args) { return run(kPktdump, args, {.cwd = dir.path}); }
  // The last line of a text, its line end included.
  static std::string last_line(const std::string& text) {
    const size_t from = text.rfind('\n', text.size() - 2);
    return from == std::string::npos ? text : text.substr(from + 1);
  }
  TempDir dir;
};

TEST_F(ExportReport, EachFormCountsWhatItAddedAndWhatWasAlreadyThere) {
  const struct {
    std::vector<std::string> form;
    bool needs_sqlite;
    const char* second;  // the closing line of the second export
  } cases[] = {
      {{"mbox", "a.mbox"}, false, "0 messages exported, 6 already there\n"},
      {{"maildir", "Maildir"}, false, "0 messages exported, 6 already there\n"},
      {{"mbox", "--per-conference", "mboxes"}, false, "0 messages exported, 6 already there\n"},
      {{"maildir", "--per-conference", "folders"}, false, "0 messages exported, 6 already there\n"},
      {{"sqlite", "a.db"}, true, "0 messages exported, 6 already there\n"},
      {{"html", "site"}, true, "0 messages exported, 6 already there\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form[0] + " " + c.form[1]);
    if (c.needs_sqlite && kWindows) continue;  // no SQLite in the Windows build
    std::vector<std::string> args = {"export"};
    args.insert(args.end(), c.form.begin(), c.form.end());
    args.push_back(kSample);
    const Outcome first = dump(args);
    EXPECT_EQ(first.status, 0) << first.err;
    EXPECT_EQ(last_line(first.err), "6 messages exported, 0 already there\n") << first.err;
    const Outcome second = dump(args);
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_EQ(last_line(second.err), c.second) << second.err;
  }
}

TEST_F(ExportReport, QuietSaysNothingButAPartThatLeavesNoMessageIsToldAlways) {
  Outcome o = dump({"export", "--quiet", "maildir", "Maildir", kSample});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out + o.err, "");
  const auto files = std::filesystem::directory_iterator(dir / "Maildir/cur");
  EXPECT_EQ(std::distance(begin(files), end(files)), 6);

  const struct {
    std::vector<std::string> part;
    const char* said;
  } cases[] = {
      {{"--since", "2030"}, "no message matches --since 2030\n"},
      {{"--quiet", "--since", "2030"}, "no message matches --since 2030\n"},
      {{"--conference", "NOWHERE", "--conference", "NEITHER", "--until", "1980-01"},
       "no message matches --conference NOWHERE --conference NEITHER --until 1980-01\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.part;
    for (const char* word : {"export", "mbox", "part.mbox"}) args.emplace_back(word);
    args.push_back(kSample);
    o = dump(args);
    EXPECT_EQ(o.status, 0);
    EXPECT_EQ(o.err, c.said);
  }
  // A part that leaves some says what it did as ever (one of the sample's
  // messages has no date, and so is in no date range).
  o = dump({"--until", "2030", "export", "mbox", "part.mbox", kSample});
  EXPECT_EQ(o.err, "5 messages exported, 0 already there\n");
}

// An export that runs longer than a second: in a pipe, no progress line;
// on a terminal, the line is drawn and erased before the closing line,
// which stands alone on its row.
TEST_F(ExportReport, ProgressOnlyOnATerminalAndGoneBeforeTheClosingLine) {
  if (kWindows) GTEST_SKIP() << "needs python3's pty, POSIX only";
  write_file(dir / "with_lock_held.py", kWithLockHeld);
  const std::string notice =
      "pktdump: waiting for " + dir / "a.mbox" + ", which another program has locked (Ctrl-C "
      "gives up)";
  const std::string closing = "6 messages exported, 0 already there";
  const auto export_with_lock_held = [&](const char* mode) {
    return run("/usr/bin/env", {"python3", dir / "with_lock_held.py", mode, dir / "a.mbox.lock",
                                kPktdump, "export", "mbox", dir / "a.mbox", kSample});
  };

  Outcome o = export_with_lock_held("pipe");
  EXPECT_EQ(o.out, "0 " + notice + "\n" + closing + "\n") << o.err;

  // The mbox holds the messages now: the second export finds them there.
  o = export_with_lock_held("pty");
  // The terminal ends lines with "\r\n".
  const std::string begin = "0 " + notice + "\r\n",
                    end = "0 messages exported, 6 already there\r\n";
  ASSERT_TRUE(o.out.starts_with(begin) && o.out.ends_with(end)) << o.out << o.err;
  const std::string between = o.out.substr(begin.size(), o.out.size() - begin.size() - end.size());
  // Each drawing is "\r" LINE "\r"; the last thing before the closing line
  // is blanks over the widest of them.
  ASSERT_TRUE(between.starts_with("\r1 of 6 messages, ")) << between;
  size_t widest = 0;
  for (size_t at = 0; (at = between.find(" a second\r", at)) != std::string::npos; ++at) {
    const size_t start = between.rfind('\r', at) + 1;
    widest = std::max(widest, at + std::string_view(" a second").size() - start);
  }
  std::string erased(widest + 2, ' ');
  erased.front() = erased.back() = '\r';
  EXPECT_TRUE(widest > 0 && between.ends_with(erased)) << between;
}

}  // namespace
}  // namespace pkt::test
