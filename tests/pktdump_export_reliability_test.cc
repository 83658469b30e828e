// pktdump export under what the converter is proven under: interrupts at
// random moments, a full disk, a packet's own files named as DEST, hostile
// bodies and header texts, locks held by mail programs, readers while it
// writes. Whatever stops an export, the mbox is as it was before it; no
// export writes into a file it reads; memory stays bounded. POSIX only:
// the cases need a shell, signals, python3 and the sqlite3 program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <iomanip>
#include <cstdio>
#include <map>
#include <random>
#include <sstream>

#include "dump_fixtures.h"
#include "mail/maildir_batch.h"
#include "formats/body_stream.h"
#include "mixed_packet.h"

namespace pkt::test {
namespace {

namespace fs = std::filesystem;

// Counts the messages of an mbox or a Maildir as Python reads them, parsing
// each with the strict default policy and reading every header: any defect
// or exception is printed. Prints the count last.
constexpr std::string_view kReadBack = R"(import email, email.policy, mailbox, sys
box = mailbox.mbox(sys.argv[1]) if sys.argv[2] == 'mbox' else mailbox.Maildir(sys.argv[1], create=False)
count = 0
for key in box.iterkeys():
    count += 1
    try:
        msg = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
        defects = list(msg.defects)
        for name, value in msg.items():
            defects += value.defects
            if name.lower() in ('bcc', 'cc', 'reply-to'):
                print(count, 'a forged field', name)
            if any(ord(c) < 32 and c != '\t' for c in str(value)):
                print(count, 'a control character in', name, repr(str(value)))
        for name in ('From', 'To'):
            if msg[name] is not None:
                msg[name].addresses
        if defects:
            print(count, 'defects', defects)
    except Exception as e:
        print(count, 'exception', type(e).__name__, e)
print(count)
)";

// holder.py KIND PATH READY: locks PATH (fcntl or flock, as KIND says),
// touches READY, and holds the lock until a file "go" is there.
constexpr std::string_view kHolder = R"(import fcntl, os, sys, time
kind, path, ready = sys.argv[1:4]
f = open(path, 'a')
if kind == 'fcntl':
    fcntl.lockf(f, fcntl.LOCK_EX)
else:
    fcntl.flock(f, fcntl.LOCK_EX)
open(ready, 'w').close()
while not os.path.exists('go'):
    time.sleep(0.01)
)";

// Shell: waits until the export started before it (standard error to
// "err") says that it waits, or 10 s, however slowly it started. The
// command removes "err" first: the export's shell may not have emptied it
// yet when this looks, and an earlier export's words would pass for its.
const std::string kUntilWaiting =
    "i=0; until grep -q waiting err 2>/dev/null || [ $i -ge 1000 ]; do "
    "sleep 0.01; i=$((i+1)); done; ";

// Runs the command after "--" and prints the peak resident memory of it, in
// KiB, after its status.
constexpr std::string_view kPeak = R"(import resource, subprocess, sys
r = subprocess.run(sys.argv[1:])
print(r.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)
)";

const std::string kSample = std::string(EXAMPLES_DIR) + "/SAMPLE";

// AddressSanitizer's shadow memory and quarantine multiply what a process
// holds: peak memory means something only in a build without it.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMemoryMeasurable = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kMemoryMeasurable = false;
#else
constexpr bool kMemoryMeasurable = true;
#endif
#else
constexpr bool kMemoryMeasurable = true;
#endif

RunOptions file_size_limit(size_t bytes) {
  RunOptions o;
  o.file_size_limit = static_cast<rlim_t>(bytes);
  return o;
}

class ExportReliability : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kWindows) GTEST_SKIP() << "POSIX only: a shell, signals, python3";
    write_file(dir / "read_back.py", kReadBack);
    write_file(dir / "holder.py", kHolder);
    write_file(dir / "peak.py", kPeak);
  }
  Outcome dump(std::vector<std::string> args, RunOptions options = {}) {
    options.cwd = dir.path;
    return run(kPktdump, args, options);
  }
  // A shell script run in the test's folder; "$P" is pktdump.
  Outcome sh(const std::string& script) {
    return run("/bin/sh", {"-c", "P=\"$0\"; " + script, kPktdump}, {.cwd = dir.path});
  }
  // What Python reads back: the count, or the problems and the count.
  std::string read_back(const std::string& box, const std::string& kind) {
    const Outcome o = run("/usr/bin/env", {"python3", dir / "read_back.py", dir / box, kind});
    return o.out + o.err;
  }
  // A large old packet, BIG, whose export takes long enough to be stopped
  // part way, and its clean export.
  void write_big(size_t messages) {
    write_old_packet(dir / "BIG", mixed_messages(messages, 19940314, 500));
    ASSERT_EQ(dump({"export", "mbox", "clean.mbox", "BIG"}).status, 0);
  }
  std::string sqlite3(const std::string& db, const std::string& sql) {
    return run("/usr/bin/env", {"sqlite3", dir / db, sql}).out;
  }
  TempDir dir;
};

// ---- An export that stops leaves the mbox as it was

const std::string kKept = "From a@b Thu Jan  1 00:00:00 1970\n\nkept\n\n";

// Ctrl-C, a kill by the system or a hang-up at a random moment: the export
// either ends whole or leaves the mbox byte for byte as it was; the next
// export then adds every message after the earlier ones, none swallowed.
TEST_F(ExportReliability, AStoppedExportLeavesTheMboxAsItWas) {
  write_big(8000);
  const std::string clean = read_file(dir / "clean.mbox");
  std::mt19937 rng(1996);
  const char* const signals[] = {"INT", "TERM", "HUP"};
  int stopped = 0;
  for (int trial = 0; trial < 9; ++trial) {
    const std::string signal = signals[trial % 3];
    // 0.02 to 0.30 s: an 8,000-message export takes longer on any machine.
    char delay_text[8];
    std::snprintf(delay_text, sizeof delay_text, "0.%02u", static_cast<unsigned>(2 + rng() % 29));
    const std::string delay = delay_text;
    SCOPED_TRACE("SIG" + signal + " after " + delay + " s");
    write_file(dir / "a.mbox", kKept);
    const Outcome o = sh("\"$P\" export mbox a.mbox BIG & p=$!; sleep " + delay +
                         "; kill -" + signal + " $p; wait $p; echo $?");
    const std::string mbox = read_file(dir / "a.mbox");
    if (o.out == "0\n") {
      EXPECT_TRUE(mbox == kKept + clean);
      continue;
    }
    ++stopped;
    // On a busy machine the signal can come before pktdump has started: it
    // ends by the signal then, having written nothing, and only the shell
    // may have said so ("Hangup").
    const bool before_start = o.out != "2\n" && std::stoi(o.out) > 128 &&
                              o.err.find("pktdump") == std::string::npos;
    if (!before_start) {
      EXPECT_EQ(o.out, "2\n") << o.err;
      EXPECT_EQ(o.err, "pktdump: interrupted\n");
    }
    EXPECT_TRUE(mbox == kKept) << "a stopped export left " << mbox.size() - kKept.size()
                               << " bytes";
    EXPECT_FALSE(exists(dir / "a.mbox.lock"));
  }
  EXPECT_GT(stopped, 0) << "no trial stopped the export: it is quicker than the delays";
  // The last trial may have ended before its signal: start from the kept
  // message alone.
  write_file(dir / "a.mbox", kKept);
  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "BIG"}).status, 0);
  // Compared whole, not as text: a diff of two mboxes of megabytes takes
  // more memory than the machine has.
  EXPECT_TRUE(read_file(dir / "a.mbox") == kKept + clean);
}

// An mbox another program left without a final line end, or without the
// blank line before the next separator: the line end and the blank line are
// added, and its last message keeps its last line.
TEST_F(ExportReliability, AnMboxWithoutAFinalLineEndKeepsItsLastMessage) {
  ASSERT_EQ(dump({"export", "mbox", "clean.mbox", kSample}).status, 0);
  const std::string clean = read_file(dir / "clean.mbox");
  const std::string head = "From a@b Thu Jan  1 00:00:00 1970\n\nkept";
  const struct {
    std::string before, after;
  } cases[] = {
      {head, head + "\n\n"},
      {head + "\n", head + "\n\n"},
      {head + "\n\n", head + "\n\n"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    write_file(dir / "a.mbox", c.before);
    ASSERT_EQ(dump({"export", "mbox", "a.mbox", kSample}).status, 0);
    EXPECT_EQ(without_export_times(read_file(dir / "a.mbox")),
              c.after + without_export_times(clean));
    EXPECT_EQ(read_back("a.mbox", "mbox"), c.before.empty() ? "6\n" : "7\n");
  }
}

// A file size limit, as a full disk, at several points of the export:
// status 2 and the mbox as it was; a Maildir keeps nothing in tmp/ and
// shows no message of the batch that failed; the database keeps the rows
// it had.
TEST_F(ExportReliability, AFullDiskLeavesEveryFormAsItWas) {
  write_big(600);
  const std::string clean = read_file(dir / "clean.mbox");
  ASSERT_EQ(dump({"export", "sqlite", "a.db", kSample}).status, 0);
  const std::string rows = sqlite3("a.db", "SELECT count(*) FROM messages");
  for (const size_t room : {size_t{1}, size_t{700}, size_t{70000}, clean.size() / 2,
                            clean.size() - 1}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    write_file(dir / "a.mbox", kKept);
    Outcome o = dump({"export", "mbox", "a.mbox", "BIG"},
                     file_size_limit(kKept.size() + room));
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.err.find("a.mbox: "), std::string::npos) << o.err;
    EXPECT_TRUE(read_file(dir / "a.mbox") == kKept);

    // The limit is of each file: only one smaller than a message stops it.
    if (room > 1000) continue;
    fs::remove_all(dir / "md");
    o = dump({"export", "maildir", "md", "BIG"}, file_size_limit(room));
    EXPECT_EQ(o.status, 2);
    EXPECT_TRUE(fs::is_empty(dir / "md/tmp"));
    EXPECT_TRUE(fs::is_empty(dir / "md/cur"));
  }
  Outcome o = dump({"export", "sqlite", "a.db", "BIG"}, file_size_limit(70000));
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(sqlite3("a.db", "SELECT count(*) FROM messages"), rows);
  EXPECT_EQ(sqlite3("a.db", "PRAGMA integrity_check"), "ok\n");
}

TEST_F(ExportReliability, AnInterruptedSqliteExportUndoesItsPacket) {
  write_big(8000);
  ASSERT_EQ(dump({"export", "sqlite", "a.db", kSample}).status, 0);
  // The interrupt lands inside the packet's transaction: once the export
  // has spilled pages of it into the write-ahead log, however fast the
  // machine is.
  const Outcome o = sh(
      "\"$P\" export sqlite a.db BIG & p=$!; "
      "while kill -0 $p 2>/dev/null && [ \"$(stat -c %s a.db-wal 2>/dev/null || echo 0)\" -lt 1000000 ]; "
      "do sleep 0.002; done; kill -INT $p; wait $p; echo $?");
  const std::string rows = sqlite3("a.db", "SELECT count(*) FROM messages");
  if (o.out == "0\n") GTEST_SKIP() << "the export ended before the interrupt";
  EXPECT_EQ(o.out, "2\n") << o.err;
  EXPECT_EQ(rows, "6\n");
}

// ---- Never into a file it reads

TEST_F(ExportReliability, RefusesToWriteIntoAFileOfAPacketItReads) {
  write_old_packet(dir / "OLD", {message("Ann", "All", "Hi", {"Hello.\x01"})});
  ASSERT_EQ(run(PKTCONV_PATH, {dir / "OLD", dir / "NEW"}).status, 0);
  ASSERT_EQ(link((dir / "OLD.PTO").c_str(), (dir / "linked").c_str()), 0);
  const std::vector<std::string> files = {"OLD.PTO", "OLD.DTO", "NEW.PLP", "NEW.PLD"};
  std::vector<std::string> before;
  for (const std::string& f : files) before.push_back(read_file(dir / f));
  for (const char* form : {"mbox", "sqlite"}) {
    for (const char* dest : {"OLD.PTO", "OLD.DTO", "NEW.PLP", "NEW.PLD", "linked"}) {
      SCOPED_TRACE(std::string(form) + " into " + dest);
      const Outcome o = dump({"export", form, dest, "OLD", "NEW"});
      EXPECT_EQ(o.status, 2);
      EXPECT_EQ(o.err, "pktdump: " + std::string(dest) +
                           ": is a file of a packet this export reads; nothing written\n");
    }
  }
  const Outcome o = sh("\"$P\" export mbox - NEW >> NEW.PLP; echo $?");
  EXPECT_EQ(o.out, "2\n");
  EXPECT_EQ(o.err,
            "pktdump: standard output is a file of a packet this export reads; nothing written\n");
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_TRUE(read_file(dir / files[i]) == before[i]) << files[i] << " was changed";
  }
  EXPECT_FALSE(exists(dir / "OLD.PTO.lock"));
}

// A dangling or looping link as DEST is told as what it is.
TEST_F(ExportReliability, ALinkToNothingAsDestGetsItsOwnError) {
  ASSERT_EQ(symlink("no/such/place", (dir / "dangling").c_str()), 0);
  ASSERT_EQ(symlink("looping", (dir / "looping").c_str()), 0);
  for (const char* form : {"mbox", "maildir", "sqlite"}) {
    SCOPED_TRACE(form);
    Outcome o = dump({"export", form, "dangling", kSample});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "pktdump: dangling: No such file or directory\n");
    o = dump({"export", form, "looping", kSample});
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "pktdump: looping: Too many levels of symbolic links\n");
  }
}

// ---- Memory bounded by the format

// A new packet whose second body is run codes that decode 85-fold: 3 MB of
// them would be 255 MB of text, 12 MB a gigabyte. Before it a good message;
// after it one whose body decodes to exactly the most text a message may
// have.
void write_expanding_packet(const std::string& base, size_t hostile_bytes) {
  static_assert(kMaxMessageText % 255 == 0);
  std::vector<std::string> bodies = {"Hello.\x01", ""};
  for (size_t i = 0; i < hostile_bytes / 3; ++i) bodies[1] += "\xFF\xFF\xB0";
  bodies.emplace_back();
  for (uint64_t i = 0; i < kMaxMessageText / 255; ++i) bodies.back() += "\xFF\xFF\xB0";
  std::string pointers, data;
  for (const std::string& body : bodies) {
    pointers += encode_new(new_record(static_cast<int32_t>(data.size()),
                                      static_cast<int32_t>(body.size())));
    data += body;
  }
  write_file(base + ".PLP", pointers);
  write_file(base + ".PLD", data);
}

// Each form skips the message with check's problem line and exports the
// others, in bounded memory, a message at the bound among them.
TEST_F(ExportReliability, AnExpandingBodyIsAProblemOfItsMessageAndMemoryStaysBounded) {
  for (const size_t hostile : {size_t{3} << 20, size_t{12} << 20}) {
    for (const char* form : {"mbox", "maildir", "sqlite"}) {
      SCOPED_TRACE(std::string(form) + ", " + std::to_string(hostile >> 20) + " MB of run codes");
      write_expanding_packet(dir / "NEW", hostile);
      const Outcome check = dump({"check", "NEW"});
      EXPECT_EQ(check.status, 1);
      const std::string problem = check.out.substr(0, check.out.find('\n') + 1);
      EXPECT_EQ(problem, shown(dir / "NEW.PLD") + ":7: message 2: the body decodes to more "
                         "than 8322945 bytes of text, the most a message may have\n")
          << check.out;

      const std::string dest = std::string("archive-") + form;
      fs::remove_all(dir / dest);
      const Outcome o = run("/usr/bin/env", {"python3", dir / "peak.py", kPktdump, "export",
                                             form, dest, "NEW"},
                            {.cwd = dir.path});
      std::istringstream result(o.out);
      int status = -1;
      long peak_kib = 0;
      result >> status >> peak_kib;
      EXPECT_EQ(status, 1);
      EXPECT_EQ(o.err, problem + "2 messages exported, 0 already there, 1 with problems\n");
      if (kMemoryMeasurable) {
        EXPECT_LT(peak_kib, 64 * 1024) << "peak resident memory in KiB";
      }
      if (std::string(form) == "sqlite") {
        EXPECT_EQ(sqlite3(dest, "SELECT number, length(text) FROM messages"),
                  "1|7\n3|8322945\n");
      } else {
        EXPECT_EQ(read_back(dest, form), "2\n");
      }
    }
  }
}

// Messages of the most text a message may have, in one conversation: every
// page thread holds one at a time, and the website's export still stays
// well inside the memory the export promises (a quarter of a gigabyte).
// The conversation goes on over as many pages as its messages (each page
// ends once it holds 8 MiB of text), linked both ways, and its first page
// leads on to each message of the others, so that a message's link to its
// conversation still finds it.
TEST_F(ExportReliability, AWebsiteOfTheLargestMessagesStaysInBoundedMemoryAndPages) {
  std::string pointers, data;
  for (int i = 0; i < 8; ++i) {
    std::string body = "Message " + std::to_string(i) + "\x01";
    for (uint64_t k = 0; k < (kMaxMessageText - body.size()) / 255; ++k) body += "\xFF\xFF\xB0";
    POLDPTRRCD rec = new_record(static_cast<int32_t>(data.size()), static_cast<int32_t>(body.size()));
    rec.DATE += i;  // two seconds apart
    pointers += encode_new(rec);
    data += body;
  }
  write_file(dir / "MAX.PLP", pointers);
  write_file(dir / "MAX.PLD", data);
  const Outcome o = run("/usr/bin/env", {"python3", dir / "peak.py", kPktdump, "export", "html",
                                         "site", "MAX"},
                        {.cwd = dir.path});
  std::istringstream result(o.out);
  int status = -1;
  long peak_kib = 0;
  result >> status >> peak_kib;
  EXPECT_EQ(status, 0) << o.err;
  if (kMemoryMeasurable) {
    EXPECT_LT(peak_kib, 256 * 1024) << "peak resident memory in KiB";
  }

  std::vector<std::string> pages;
  for (const auto& e : fs::recursive_directory_iterator(dir / "site")) {
    if (e.path().parent_path().filename() == "t" && e.path().extension() == ".html") {
      pages.push_back(e.path().string());
    }
  }
  std::sort(pages.begin(), pages.end());
  ASSERT_EQ(pages.size(), 8u);
  // HASH-2.html .. HASH-8.html, then HASH.html.
  const std::string first = pages.back();
  const std::string hash = fs::path(first).stem().string();
  const auto page_name = [&](int n) {
    return n == 1 ? hash + ".html" : hash + "-" + std::to_string(n) + ".html";
  };
  const std::string t = fs::path(first).parent_path().string() + "/";
  for (int n = 1; n <= 8; ++n) {
    SCOPED_TRACE(page_name(n));
    const std::string page = read_file(t + page_name(n));
    EXPECT_LT(page.size(), size_t{30} << 20);
    if (n > 1) {
      EXPECT_NE(page.find("href=\"" + page_name(n - 1) + "\""), std::string::npos);
    }
    if (n < 8) {
      EXPECT_NE(page.find("href=\"" + page_name(n + 1) + "\""), std::string::npos);
    }
    if (n == 1) continue;
    // The message of this page: its anchor here, and on the first page an
    // anchor of the same name leading here.
    const size_t article = page.find("<h2 id=\"");
    ASSERT_NE(article, std::string::npos);
    const std::string id = page.substr(article + 8, 32);
    const std::string home = read_file(first);
    EXPECT_NE(home.find("<p class=\"meta\" id=\"" + id + "\">A message on <a href=\"" +
                        page_name(n) + "#" + id + "\">"),
              std::string::npos);
  }
}

// ---- Maildir: presence by the unique name, the date as the file's time

TEST_F(ExportReliability, AMaildirTouchedByAReaderGetsNoSecondCopy) {
  ASSERT_EQ(dump({"export", "maildir", "md", kSample}).status, 0);
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(dir / "md/cur")) files.push_back(e.path());
  ASSERT_EQ(files.size(), 6u);
  std::sort(files.begin(), files.end());
  // Flagged, replied to, marked unread, and moved back to new/ as unread.
  const auto unique = [](const fs::path& p) {
    const std::string name = p.filename().string();
    return name.substr(0, name.find(':'));
  };
  const fs::path cur = dir / "md/cur", fresh = dir / "md/new";
  fs::rename(files[0], cur / (unique(files[0]) + ":2,FS"));
  fs::rename(files[1], cur / (unique(files[1]) + ":2,RS"));
  fs::rename(files[2], cur / (unique(files[2]) + ":2,"));
  fs::rename(files[3], fresh / unique(files[3]));
  const Outcome o = dump({"export", "maildir", "md", kSample});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(read_back("md", "maildir"), "6\n");
}

TEST_F(ExportReliability, AMaildirFileHasItsMessagesDateAsItsTime) {
  const auto before = std::chrono::system_clock::now();
  ASSERT_EQ(dump({"export", "maildir", "md", kSample}).status, 0);
  int dated = 0, undated = 0;
  for (const auto& e : fs::directory_iterator(dir / "md/cur")) {
    const std::string text = read_file(e.path().string());
    struct stat st;
    ASSERT_EQ(stat(e.path().c_str(), &st), 0);
    if (!text.starts_with("Date: ")) {
      // No real date: the time of export.
      EXPECT_GE(st.st_mtime, std::chrono::system_clock::to_time_t(before) - 1);
      ++undated;
      continue;
    }
    // Date: Mon, 14 Mar 1994 09:26:52 -0000, read as UTC.
    std::tm tm = {};
    std::istringstream date(text.substr(6, 31));
    date >> std::get_time(&tm, "%a, %d %b %Y %H:%M:%S");
    ASSERT_FALSE(date.fail()) << text.substr(0, 40);
    EXPECT_EQ(st.st_mtime, timegm(&tm)) << text.substr(0, 40);
    ++dated;
  }
  EXPECT_GT(dated, 0);
  EXPECT_GT(undated, 0);
}

// ---- Maildir: messages made visible a durable batch at a time

// The files of a Maildir's new/ and cur/, by folder and name, with what
// they hold. An export stopped before it made a folder leaves none there.
std::map<std::string, std::string> maildir_files(const fs::path& maildir) {
  std::map<std::string, std::string> files;
  for (const char* sub : {"new", "cur"}) {
    if (!fs::exists(maildir / sub)) continue;
    for (const auto& e : fs::directory_iterator(maildir / sub)) {
      files[std::string(sub) + "/" + e.path().filename().string()] = read_file(e.path().string());
    }
  }
  return files;
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// A Maildir export stopped at several points, by the interrupt, a kill by
// the system, a hang-up or SIGKILL: every message visible is whole, byte
// for byte as a clean export writes it; a stop the export takes shows whole
// batches and leaves nothing in tmp/. The next export adds the rest, each
// once, and removes what a SIGKILL left in tmp/, but not another program's
// file there.
TEST_F(ExportReliability, AStoppedMaildirExportShowsWholeBatchesAndARerunCompletesIt) {
  write_big(2000);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(dump({"export", "maildir", "clean-md", "BIG"}).status, 0);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::map<std::string, std::string> clean = maildir_files(dir / "clean-md");
  ASSERT_GT(clean.size(), 4 * MaildirBatch::max_files());
  const std::string foreign = "1700000000.M1P2.example.org";

  std::mt19937 rng(1994);
  const char* const signals[] = {"INT", "TERM", "HUP", "KILL"};
  int stopped = 0;
  for (int trial = 0; trial < 8; ++trial) {
    const std::string signal = signals[trial % 4];
    // From a twentieth of a clean export's time to nine tenths of it.
    char delay[16];
    std::snprintf(delay, sizeof delay, "%.3f", seconds * (0.05 + 0.85 * (rng() % 1000) / 1000.0));
    SCOPED_TRACE("SIG" + signal + " after " + delay + " s");
    fs::remove_all(dir / "md");
    fs::create_directories(dir / "md/tmp");
    write_file(dir / ("md/tmp/" + foreign), "another program's\n");
    const Outcome o = sh("\"$P\" export maildir md BIG & p=$!; sleep " + std::string(delay) +
                         "; kill -" + signal + " $p; wait $p; echo $?");
    const std::map<std::string, std::string> seen = maildir_files(dir / "md");
    for (const auto& [name, text] : seen) {
      const auto found = clean.find(name);
      ASSERT_TRUE(found != clean.end() && found->second == text) << name << " is not whole";
    }
    if (o.out != "0\n") {
      ++stopped;
      if (signal == "KILL") {
        EXPECT_EQ(o.out, "137\n");
      } else if (o.out != "2\n" && std::stoi(o.out) > 128 &&
                 o.err.find("pktdump") == std::string::npos) {
        // Ended by the signal before pktdump had started; only the shell
        // may have said so.
      } else {
        EXPECT_EQ(o.out, "2\n") << o.err;
        EXPECT_EQ(o.err, "pktdump: interrupted\n");
        EXPECT_EQ(seen.size() % MaildirBatch::max_files(), 0u) << "half a batch is visible";
        EXPECT_EQ(names_in(dir / "md/tmp"), std::vector<std::string>{foreign});
      }
    }
    const Outcome again = dump({"export", "maildir", "md", "BIG"});
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_TRUE(maildir_files(dir / "md") == clean) << "the rerun did not complete the set";
    EXPECT_EQ(names_in(dir / "md/tmp"), std::vector<std::string>{foreign});
  }
  EXPECT_GT(stopped, 0) << "no trial stopped the export";
}

// A batch holds its files open until it is published; a process allowed
// fewer descriptors than a batch has files publishes it sooner, and the
// export completes.
TEST_F(ExportReliability, AMaildirExportWithFewDescriptorsCompletes) {
  write_big(600);
  ASSERT_EQ(dump({"export", "maildir", "clean-md", "BIG"}).status, 0);
  const Outcome o = sh("ulimit -n 32 && \"$P\" export maildir md BIG; echo $?");
  EXPECT_EQ(o.out, "0\n") << o.err;
  EXPECT_TRUE(maildir_files(dir / "md") == maildir_files(dir / "clean-md"));
  EXPECT_TRUE(fs::is_empty(dir / "md/tmp"));
}

// ---- Header texts

// Names and subjects that carry line ends, a NUL, an escape and DEL: mail
// readers see them as \xHH, never as a forged field, and Python's strict
// policy finds no defect; the Message-ID is that of the bytes as stored.
TEST_F(ExportReliability, ControlBytesInHeaderTextsReachNoReader) {
  OldMessage forged = message("Eve\r\nBcc: victim@example.com", std::string("To\0m", 4),
                              "Hi\r\nBcc: all@example.com\x1B[2J\x7F", {"Body.\x01"});
  forged.rec.CONFERENCE.assign("C\nX-Spam: no");
  write_old_packet(dir / "FORGED", {forged, message("\x82ve\n", "All", "\x82t\x82\r", {"x\x01"})});
  for (const char* form : {"mbox", "maildir"}) {
    SCOPED_TRACE(form);
    const std::string dest = std::string("forged-") + form;
    ASSERT_EQ(dump({"export", form, dest, "FORGED"}).status, 0);
    EXPECT_EQ(read_back(dest, form), "2\n");
  }
  const std::string mbox = read_file(dir / "forged-mbox");
  EXPECT_NE(mbox.find("\nSubject: Hi\\x0D\\x0ABcc: all@example.com\\x1B[2J\\x7F\n"),
            std::string::npos)
      << mbox;
  EXPECT_NE(mbox.find("\nFrom: \"Eve\\\\x0D\\\\x0ABcc: victim@example.com\""),
            std::string::npos)
      << mbox;
}

// ---- Locks

// A lock of the mbox held by another program, as mutt (dot-lock, fcntl) or
// another export (flock) holds it: the export says once that it waits and
// appends once the lock is gone.
TEST_F(ExportReliability, WaitsForAnMboxLockedByAnotherProgram) {
  const std::string notice =
      "pktdump: waiting for a.mbox, which another program has locked (Ctrl-C gives up)\n";
  const bool have_dotlockfile = sh("command -v dotlockfile").status == 0;
  const struct {
    const char* name;
    std::string hold;  // touches "ready" once it holds the lock, holds it until "go"
  } holders[] = {
      {"dot-lock", "dotlockfile -l a.mbox.lock && touch ready && "
                   "until [ -e go ]; do sleep 0.01; done; dotlockfile -u a.mbox.lock"},
      {"fcntl", "python3 holder.py fcntl a.mbox ready"},
      {"flock", "python3 holder.py flock a.mbox ready"},
  };
  ASSERT_EQ(dump({"export", "mbox", "clean.mbox", kSample}).status, 0);
  for (const auto& h : holders) {
    SCOPED_TRACE(h.name);
    if (std::string(h.name) == "dot-lock" && !have_dotlockfile) {
      std::cout << "[  SKIPPED ] the dot-lock: no dotlockfile (Debian: liblockfile-bin)\n";
      continue;
    }
    fs::remove(dir / "ready");
    fs::remove(dir / "go");
    write_file(dir / "a.mbox", kKept);
    const Outcome o = sh("rm -f err; (" + h.hold + ") & until [ -e ready ]; do sleep 0.01; done; "
                         "\"$P\" export mbox a.mbox " + kSample + " 2>err & p=$!; " +
                         kUntilWaiting + "touch go; wait $p; echo $?; wait; cat err >&2");
    EXPECT_EQ(o.out, "0\n");
    EXPECT_EQ(o.err, notice + "6 messages exported, 0 already there\n");
    EXPECT_EQ(without_export_times(read_file(dir / "a.mbox")),
              kKept + without_export_times(read_file(dir / "clean.mbox")));
    EXPECT_FALSE(exists(dir / "a.mbox.lock"));
  }
}

// Ctrl-C ends the wait: nothing written, the other program's lock left to
// it. A dot-lock older than five minutes is a dead program's and is taken;
// so is one naming a process that no longer runs, at once, saying so, and
// the names killed exports left on their way to the lock go.
TEST_F(ExportReliability, AWaitEndsAtCtrlCAndAStaleDotLockIsTaken) {
  write_file(dir / "a.mbox", kKept);
  // Process 1 runs as long as the system does.
  write_file(dir / "a.mbox.lock", "1\n");
  Outcome o = sh("rm -f err; \"$P\" export mbox a.mbox " + kSample + " 2>err & p=$!; " +
                 kUntilWaiting + "kill -INT $p; wait $p; echo $?; cat err");
  EXPECT_EQ(o.out, "2\npktdump: waiting for a.mbox, which another program has locked "
                   "(Ctrl-C gives up)\npktdump: a.mbox: interrupted while waiting for its lock\n");
  EXPECT_EQ(read_file(dir / "a.mbox"), kKept);
  EXPECT_EQ(read_file(dir / "a.mbox.lock"), "1\n");

  const auto old = fs::last_write_time(dir / "a.mbox.lock") - std::chrono::minutes(6);
  fs::last_write_time(dir / "a.mbox.lock", old);
  o = dump({"export", "mbox", "a.mbox", kSample});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "6 messages exported, 0 already there\n")
      << "a stale lock is taken at once, with no wait";
  EXPECT_EQ(read_back("a.mbox", "mbox"), "7\n");
  EXPECT_FALSE(exists(dir / "a.mbox.lock"));

  // A process that has ended: its number names none now.
  const std::string line = run("/bin/sh", {"-c", "echo $$"}).out;
  const std::string pid = line.substr(0, line.size() - 1);
  write_file(dir / "a.mbox.lock", line);
  write_file(dir / ("a.mbox.lock." + pid + ".pktdump"), line);
  write_file(dir / "a.mbox", kKept);
  RunOptions no_wait;  // a wait of five minutes fails the case instead
  no_wait.time_limit = 60;
  o = dump({"export", "mbox", "a.mbox", kSample}, no_wait);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "pktdump: a.mbox.lock: taken over from process " + pid +
                       ", which no longer runs\n6 messages exported, 0 already there\n");
  EXPECT_EQ(read_back("a.mbox", "mbox"), "7\n");
  for (const auto& e : fs::directory_iterator(dir.path)) {
    EXPECT_EQ(e.path().filename().string().find("a.mbox.lock"), std::string::npos) << e.path();
  }
}

// A folder that another export is writing, a website or the mboxes of one
// conference each, is waited for as every lock is: the export says once
// that it waits, goes on once the lock is gone, and Ctrl-C ends the wait
// with nothing written.
TEST_F(ExportReliability, AFolderAnotherExportWritesIsWaitedForUntilFreeOrCtrlC) {
  const struct {
    const char* folder;
    std::string command;  // what exports into it
    const char* lock;     // the lock file the other export holds
  } cases[] = {
      {"site", "export html site", "site/pktdump-site.lock"},
      {"boxes", "export mbox --per-conference boxes", "boxes/.pktdump-lock"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string waiting = std::string("pktdump: waiting for ") + c.folder +
                                ", which another export is writing (Ctrl-C gives up)\n";
    fs::create_directory(dir / c.folder);
    fs::remove(dir / "ready");
    fs::remove(dir / "go");
    // Ctrl-C once the export says it waits.
    Outcome o = sh(std::string("rm -f err; python3 holder.py flock ") + c.lock + " ready & " +
                   "until [ -e ready ]; do sleep 0.01; done; \"$P\" " + c.command + " " +
                   kSample + " 2>err & p=$!; " + kUntilWaiting +
                   "kill -INT $p; wait $p; echo $?; touch go; wait; cat err; ls -A " + c.folder);
    EXPECT_EQ(o.out, "2\n" + waiting + "pktdump: " + c.folder +
                         ": interrupted while waiting for its lock\n" +
                         fs::path(c.lock).filename().string() + "\n");

    fs::remove(dir / "ready");
    fs::remove(dir / "go");
    o = sh(std::string("rm -f err; python3 holder.py flock ") + c.lock + " ready & " +
           "until [ -e ready ]; do sleep 0.01; done; \"$P\" " + c.command + " " + kSample +
           " 2>err & p=$!; " + kUntilWaiting + "touch go; wait $p; echo $?; wait; cat err >&2");
    EXPECT_EQ(o.out, "0\n");
    // Said once, first.
    EXPECT_TRUE(o.err.starts_with(waiting) &&
                o.err.find("waiting", waiting.size()) == std::string::npos)
        << o.err;
  }
}

// search reads while an export writes (WAL), and a second export waits for
// the first as long as it takes, then adds its own messages.
TEST_F(ExportReliability, SearchRunsWhileAnExportWritesAndASecondExportWaits) {
  ASSERT_EQ(dump({"export", "sqlite", "a.db", kSample}).status, 0);
  write_old_packet(dir / "BIG", mixed_messages(20000, 19940314, 500));
  write_old_packet(dir / "MORE", mixed_messages(300, 7, 100));
  const Outcome o = sh(
      "\"$P\" export sqlite a.db BIG & p=$!; sleep 0.1; "
      "\"$P\" export sqlite a.db MORE 2>second & q=$!; n=0; "
      "while kill -0 $p 2>/dev/null; do "
      "  \"$P\" search a.db archive >/dev/null || { echo search failed; break; }; n=$((n+1)); "
      "done; wait $p; echo first $?; wait $q; echo second $?; "
      "[ $n -gt 0 ] && echo searched; cat second");
  EXPECT_EQ(o.out.substr(0, o.out.find("searched")), "first 0\nsecond 0\n") << o.out << o.err;
  const std::string second = o.out.substr(o.out.find("searched\n") + 9);
  // Its closing line counts each of its 300 messages once, whether the
  // first export holds it already or not.
  const std::string waiting =
      "pktdump: waiting for a.db, which another export is writing (Ctrl-C gives up)\n";
  std::istringstream closing(second.starts_with(waiting) ? second.substr(waiting.size()) : second);
  int64_t added = -1, already = -1;
  std::string exported, there;
  closing >> added >> exported >> exported >> already >> there >> there;
  EXPECT_EQ(added + already, 300) << second;
  EXPECT_EQ(there, "there") << second;
  EXPECT_EQ(sqlite3("a.db", "SELECT count(DISTINCT packet_id) FROM messages"), "3\n");
  EXPECT_EQ(sqlite3("a.db", "PRAGMA journal_mode"), "wal\n");
}

// ---- Length bytes above their capacity

TEST_F(ExportReliability, ClampedLengthBytesAreReportedAsCheckReportsThem) {
  write_old_packet(dir / "OLD", {message("Ann", "All", "Hi", {"Hello.\x01"}),
                                 message("Bob", "All", "Yo", {"Fine.\x01"})});
  std::string pointers = read_file(dir / "OLD.PTO");
  pointers[0] = '\x50';  // INFO[1] of message 1, capacity 30
  write_file(dir / "OLD.PTO", pointers);
  std::string lines = read_file(dir / "OLD.DTO");
  lines[128] = '\xC8';  // the line of message 2, capacity 127
  write_file(dir / "OLD.DTO", lines);
  const Outcome check = dump({"check", "OLD"});
  ASSERT_EQ(check.status, 1);
  const std::string problems = check.out.substr(0, check.out.rfind("summary"));
  for (const char* form : {"mbox", "maildir"}) {
    SCOPED_TRACE(form);
    const std::string dest = std::string("clamped-") + form;
    const Outcome o = dump({"export", form, dest, "OLD"});
    EXPECT_EQ(o.status, 1);
    // Both messages are exported, clamped, and both had a problem.
    EXPECT_EQ(o.err, problems + "2 messages exported, 0 already there, 2 with problems\n");
    EXPECT_EQ(read_back(dest, form), "2\n");
  }
}

}  // namespace
}  // namespace pkt::test
