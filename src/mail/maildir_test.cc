#include "mail/maildir.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <fstream>
#include <sstream>

#include "feed/export_test_util.h"
#include "mail/mail_message.h"
#include "feed/message_id.h"
#include "platform/directory.h"

namespace pkt {
namespace {

namespace fs = std::filesystem;

ArchiveMessage message(std::string_view text) {
  ArchiveMessage m;
  m.from = "Alice Archer";
  m.to = "All";
  m.subject = "Welcome";
  m.date = 0x1C6E4B5A;
  m.text = text;
  return m;
}

size_t files_in(const fs::path& dir) {
  size_t n = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++n;
  return n;
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The file a process of number `pid` writes for the message in tmp/.
std::string tmp_name(const ArchiveMessage& m, uint64_t pid) {
  return message_hash(m) + "." + std::to_string(pid) + ".pktconv";
}

TEST(Maildir, AddsEachMessageOnceUnderItsNameInCur) {
  TempDir tmp;
  const std::string dir = tmp / "archive";
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(dir, failed)) << failed;
  ASSERT_FALSE(maildir.open(dir, failed)) << "a second open finds it there";

  // Twice before the batch is published (the same message twice in one
  // export), and again after it.
  const ArchiveMessage first = message("one\x01"), second = message("two\x01");
  MaildirBatch batch;
  for (int round = 0; round < 3; ++round) {
    for (const ArchiveMessage* m : {&first, &second}) {
      bool added = false;
      ASSERT_FALSE(maildir.add(*m, test_cp437(), batch, added, failed)) << failed;
      EXPECT_EQ(added, round == 0);
    }
    if (round == 1) {
      ASSERT_FALSE(batch.publish(failed)) << failed;
    }
  }
  EXPECT_EQ(files_in(tmp.path / "archive" / "cur"), 2u);
  EXPECT_EQ(files_in(tmp.path / "archive" / "tmp"), 0u);
  EXPECT_EQ(files_in(tmp.path / "archive" / "new"), 0u);

  const std::string name = maildir_name(first);
  EXPECT_EQ(name.substr(0, 40), message_hash(first) + ".pktconv");
  EXPECT_EQ(name.substr(41), "2,S");  // after ":", or "!" where ":" cannot be
  StringOutput expected;
  put_mail_message(expected.out, first, message_id(first), test_cp437());
  EXPECT_EQ(read_file(tmp.path / "archive" / "cur" / name), expected.done());
}

// Nothing is in cur/ until its batch is published: by the export at its
// end, or by the add that fills it.
TEST(Maildir, AMessageIsVisibleOnlyWithItsWholeBatch) {
  TempDir tmp;
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(tmp / "archive", failed)) << failed;
  const fs::path cur = tmp.path / "archive" / "cur", tmp_dir = tmp.path / "archive" / "tmp";
  const size_t full = MaildirBatch::max_files();
  MaildirBatch batch;
  for (size_t i = 0; i < full; ++i) {
    ASSERT_EQ(files_in(cur), 0u) << "after " << i << " messages";
    bool added = false;
    ASSERT_FALSE(maildir.add(message("number " + std::to_string(i) + "\x01"), test_cp437(),
                             batch, added, failed))
        << failed;
    ASSERT_TRUE(added);
  }
  EXPECT_EQ(files_in(cur), full) << "a full batch is published at once";
  EXPECT_EQ(files_in(tmp_dir), 0u);

  bool added = false;
  ASSERT_FALSE(maildir.add(message("one more\x01"), test_cp437(), batch, added, failed));
  EXPECT_EQ(files_in(cur), full);
  ASSERT_FALSE(batch.publish(failed)) << failed;
  EXPECT_EQ(files_in(cur), full + 1);
}

#ifndef _WIN32
// A process allowed 40 open files publishes a batch at 20 of them, leaving
// the other 20 to the rest of the process rather than running out.
TEST(Maildir, ABatchFitsTheOpenFilesAllowed) {
  rlimit was{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit few = was;
  few.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &few), 0);
  struct Restore {
    rlimit limit;
    ~Restore() { setrlimit(RLIMIT_NOFILE, &limit); }
  } restore{was};

  TempDir tmp;
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(tmp / "archive", failed)) << failed;
  const fs::path cur = tmp.path / "archive" / "cur";
  ASSERT_EQ(MaildirBatch::max_files(), 20u);
  MaildirBatch batch;
  for (size_t i = 0; i < 20; ++i) {
    ASSERT_EQ(files_in(cur), 0u) << "after " << i << " messages";
    bool added = false;
    ASSERT_FALSE(maildir.add(message("number " + std::to_string(i) + "\x01"), test_cp437(),
                             batch, added, failed))
        << failed;
  }
  EXPECT_EQ(files_in(cur), 20u);
  EXPECT_TRUE(batch.empty());

  // Where the process's other files leave fewer than that, the batch is
  // published when the next file cannot be opened, and nothing is lost.
  std::vector<int> held;
  for (int fd = 0; fd < 32 && (fd = open("/dev/null", O_RDONLY)) >= 0;) held.push_back(fd);
  ASSERT_FALSE(held.empty());
  for (size_t i = 0; i < 20; ++i) {
    bool added = false;
    ASSERT_FALSE(maildir.add(message("again " + std::to_string(i) + "\x01"), test_cp437(),
                             batch, added, failed))
        << failed;
    ASSERT_TRUE(added);
  }
  EXPECT_FALSE(batch.empty());
  ASSERT_FALSE(batch.publish(failed)) << failed;
  for (int fd : held) close(fd);
  EXPECT_EQ(files_in(cur), 40u);
  EXPECT_EQ(files_in(tmp.path / "archive" / "tmp"), 0u);
}
#endif

// A batch that is dropped (the export stopped), or whose publishing fails
// part way, leaves nothing: not in tmp/, and not in the cur/ of a Maildir
// it had already moved files into.
TEST(Maildir, ABatchThatStopsOrFailsLeavesNothing) {
  TempDir tmp;
  std::string failed;
  Maildir a, b;
  ASSERT_FALSE(a.open(tmp / "a", failed)) << failed;
  ASSERT_FALSE(b.open(tmp / "b", failed)) << failed;
  const auto fill = [&](MaildirBatch& batch) {
    bool added = false;
    for (const char* text : {"one\x01", "two\x01"}) {
      ASSERT_FALSE(a.add(message(text), test_cp437(), batch, added, failed)) << failed;
    }
    ASSERT_FALSE(b.add(message("three\x01"), test_cp437(), batch, added, failed)) << failed;
    EXPECT_EQ(files_in(tmp.path / "a" / "tmp") + files_in(tmp.path / "b" / "tmp"), 3u);
  };
  {
    MaildirBatch dropped;
    fill(dropped);
  }
  for (const char* dir : {"a/tmp", "a/cur", "b/tmp", "b/cur"}) {
    EXPECT_EQ(files_in(tmp.path / dir), 0u) << dir << ", after a dropped batch";
  }

  // b's cur/ gone when the batch has moved a's files into a's.
  MaildirBatch batch;
  fill(batch);
  fs::remove(tmp.path / "b" / "cur");
  EXPECT_EQ(batch.publish(failed).fault, Fault::kPathNotFound);
  EXPECT_EQ(failed, tmp / "b/cur/" + maildir_name(message("three\x01")));
  for (const char* dir : {"a/tmp", "a/cur", "b/tmp"}) {
    EXPECT_EQ(files_in(tmp.path / dir), 0u) << dir << ", after a failed batch";
  }
}

// Another export that put the same message into cur/ meanwhile wins: its
// file stays as it is, and this one's leaves tmp/.
TEST(Maildir, AMessageAnotherExportMovedMeanwhileIsLeftAsItIs) {
  TempDir tmp;
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(tmp / "archive", failed)) << failed;
  MaildirBatch batch;
  bool added = false;
  const ArchiveMessage m = message("raced\x01");
  ASSERT_FALSE(maildir.add(m, test_cp437(), batch, added, failed)) << failed;
  std::ofstream(tmp.path / "archive" / "cur" / maildir_name(m)) << "theirs";
  ASSERT_FALSE(batch.publish(failed)) << failed;
  EXPECT_EQ(read_file(tmp.path / "archive" / "cur" / maildir_name(m)), "theirs");
  EXPECT_EQ(files_in(tmp.path / "archive" / "tmp"), 0u);
}

// Opening a Maildir removes from tmp/ the files that exports which are
// gone left there, and nothing else: not another program's, whatever its
// name or age, nor a running export's.
TEST(Maildir, OpeningCleansTmpOfOurLeftoversOnly) {
  const ArchiveMessage m = message("left\x01");
  const std::string hash = message_hash(m);
  // A process number no system gives (above Linux's largest, and not a
  // multiple of 4 as Windows's are).
  const uint64_t gone = 99999999;
  struct Case {
    std::string name;
    bool removed;
  };
  std::vector<Case> cases = {
      {tmp_name(m, gone), true},
      {tmp_name(m, process_id()), true},  // a process before this one of its number
      {"1700000000.M123P456.example.org", false},
      {"notes.txt", false},
      {hash + ".pktconv", false},
      {hash + "." + std::to_string(gone) + ".pktconv.x", false},
      {hash + ".12a.pktconv", false},
      {hash.substr(1) + "." + std::to_string(gone) + ".pktconv", false},
      {"0123456789ABCDEF0123456789ABCDEF." + std::to_string(gone) + ".pktconv", false},
      {hash + "." + std::to_string(gone) + "0000.pktconv", false},  // past 10 digits
  };
#ifndef _WIN32
  cases.push_back({hash + ".1.pktconv", false});  // a running export's: init is always there
#endif
  TempDir tmp;
  fs::create_directories(tmp.path / "archive" / "tmp");
  for (const auto& c : cases) std::ofstream(tmp.path / "archive" / "tmp" / c.name) << "x";
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(tmp / "archive", failed)) << failed;
  for (const auto& c : cases) {
    EXPECT_EQ(fs::exists(tmp.path / "archive" / "tmp" / c.name), !c.removed) << c.name;
  }
}

// A file left in tmp/ after the Maildir was opened, under this process's
// name for the message, is replaced, not in the way.
TEST(Maildir, ReplacesAFileLeftInTmp) {
  TempDir tmp;
  const std::string dir = tmp / "archive";
  std::string failed;
  Maildir maildir;
  ASSERT_FALSE(maildir.open(dir, failed)) << failed;
  const ArchiveMessage m = message("text\x01");
  std::ofstream(tmp.path / "archive" / "tmp" / tmp_name(m, process_id())) << "half";
  MaildirBatch batch;
  bool added = false;
  ASSERT_FALSE(maildir.add(m, test_cp437(), batch, added, failed)) << failed;
  EXPECT_TRUE(added);
  ASSERT_FALSE(batch.publish(failed)) << failed;
  EXPECT_EQ(files_in(tmp.path / "archive" / "tmp"), 0u);
  EXPECT_NE(read_file(tmp.path / "archive" / "cur" / maildir_name(m)).find("\n\ntext\n"),
            std::string::npos);
}

TEST(Maildir, ReportsWhatCannotBeMade) {
  TempDir tmp;
  std::ofstream(tmp.path / "file") << "x";
  std::string failed;
  Maildir maildir;
  EXPECT_EQ(maildir.open(tmp / "file", failed).fault, Fault::kPathNotFound);
  EXPECT_EQ(failed, tmp / "file");
  EXPECT_EQ(maildir.open(tmp / "missing/archive", failed).fault, Fault::kPathNotFound);

  // Its folders gone after it was opened.
  ASSERT_FALSE(maildir.open(tmp / "gone", failed)) << failed;
  fs::remove_all(tmp.path / "gone");
  MaildirBatch batch;
  bool added = true;
  EXPECT_EQ(maildir.add(message(""), test_cp437(), batch, added, failed).fault,
            Fault::kPathNotFound);
  EXPECT_FALSE(added);
}

// A reader changes a message's flags after the unique name and moves it
// between new/ and cur/; the message is still there, once.
TEST(Maildir, FindsAMessageByItsUniqueNameWhateverItsFlagsAndFolder) {
#ifdef _WIN32
  const char mark = '!';
#else
  const char mark = ':';
#endif
  struct Case {
    const char* folder;
    std::string info;  // after the mark; none when empty
  };
  const Case cases[] = {{"cur", "2,FS"}, {"cur", "2,RS"}, {"cur", "2,"}, {"new", ""},
                        {"new", "2,S"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.folder) + " " + c.info);
    TempDir tmp;
    const std::string dir = tmp / "archive";
    const ArchiveMessage m = message("moved\x01");
    std::string failed;
    bool added = false;
    {
      Maildir first;
      MaildirBatch batch;
      ASSERT_FALSE(first.open(dir, failed)) << failed;
      ASSERT_FALSE(first.add(m, test_cp437(), batch, added, failed)) << failed;
      ASSERT_FALSE(batch.publish(failed)) << failed;
    }
    const std::string unique = message_hash(m) + ".pktconv";
    fs::rename(tmp.path / "archive" / "cur" / maildir_name(m),
               tmp.path / "archive" / c.folder /
                   (c.info.empty() ? unique : unique + mark + c.info));
    Maildir again;
    MaildirBatch batch;
    ASSERT_FALSE(again.open(dir, failed)) << failed;
    ASSERT_FALSE(again.add(m, test_cp437(), batch, added, failed)) << failed;
    EXPECT_FALSE(added);
    EXPECT_EQ(files_in(tmp.path / "archive" / "cur") + files_in(tmp.path / "archive" / "new"),
              1u);
  }
}

}  // namespace
}  // namespace pkt
