// What mail readers see of export mbox and maildir: each message once in
// an mbox however often it is exported, no date made up for a message that
// has none, no terminal codes in the texts, and the conference header that
// notmuch can be taught to search. Read back with python3's mailbox and
// email packages and with notmuch; POSIX only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <sstream>

#include "dump_fixtures.h"
#include "feed/mail_date.h"

namespace pkt::test {
namespace {

// Prints, for each mbox named, its count of messages and of distinct
// Message-IDs (a message without one counts for none), and every
// message's defects under the strict policy.
constexpr std::string_view kCount = R"(import email, email.policy, mailbox, sys
for path in sys.argv[1:]:
    box = mailbox.mbox(path)
    ids = set()
    for key in box.iterkeys():
        msg = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
        if msg.defects:
            print(path, 'defects', msg.defects)
        if msg['Message-ID'] is not None:
            ids.add(str(msg['Message-ID']))
    print(len(box), len(ids))
)";

// Writes an mbox as another mail program would: a message of the export's
// own (its id given), one of its own with an id, one with none.
constexpr std::string_view kForeign = R"(import email.message, mailbox, sys
box = mailbox.mbox(sys.argv[1])
for subject, id in (('ours', sys.argv[2]), ('theirs', '<x@example.invalid>'), ('no id', None)):
    m = email.message.EmailMessage()
    m['From'] = 'someone@example.invalid'
    m['Subject'] = subject
    if id:
        m['Message-ID'] = id
    m.set_content('a message the export did not write\n')
    box.add(m)
box.close()
)";

OldMessage numbered(int n, std::string_view conference) {
  OldMessage m = message("Ann", "All", "Note " + std::to_string(n),
                         {"Text number " + std::to_string(n) + ".\x01"});
  m.rec.CONFERENCE.assign(conference);
  return m;
}

class MailExport : public ::testing::Test {
 protected:
  void SetUp() override {
    write_file(dir / "count.py", kCount);
    write_file(dir / "foreign.py", kForeign);
    write_old_packet(dir / "ONE", {numbered(1, "GENERAL"), numbered(2, "SYSOP"),
                                   numbered(3, "GENERAL")});
    write_old_packet(dir / "TWO", {numbered(3, "GENERAL"), numbered(4, "SYSOP")});
  }
  Outcome dump(std::vector<std::string> args, RunOptions options = {}) {
    options.cwd = dir.path;
    return run(kPktdump, args, options);
  }
  Outcome python(std::vector<std::string> args) {
    args.insert(args.begin(), "python3");
    for (size_t i = 1; i < args.size(); ++i) {
      if (!args[i].starts_with("<")) args[i] = dir / args[i];
    }
    return run("/usr/bin/env", args);
  }
  std::string counts(std::vector<std::string> boxes) {
    boxes.insert(boxes.begin(), "count.py");
    const Outcome o = python(boxes);
    return o.out + o.err;
  }
  TempDir dir;
};

// Again, with a packet of one new message and one known, with the old
// packet and its conversion in one export, into mboxes per conference:
// each message is in its mbox once, and what was there stays as it was.
TEST_F(MailExport, AnMboxGetsEachMessageOnce) {
  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "ONE"}).status, 0);
  const std::string first = read_file(dir / "a.mbox");
  EXPECT_EQ(counts({"a.mbox"}), "3 3\n");
  Outcome o = dump({"export", "mbox", "a.mbox", "ONE"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out + o.err, "0 messages exported, 3 already there\n");
  EXPECT_TRUE(read_file(dir / "a.mbox") == first);

  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "ONE", "TWO"}).status, 0);
  const std::string both = read_file(dir / "a.mbox");
  EXPECT_EQ(both.substr(0, first.size()), first);
  EXPECT_EQ(counts({"a.mbox"}), "4 4\n");
  EXPECT_NE(both.find("Subject: Note 4\n", first.size()), std::string::npos);

  ASSERT_EQ(run(PKTCONV_PATH, {dir / "ONE", dir / "NEW"}).status, 0);
  ASSERT_EQ(dump({"export", "mbox", "b.mbox", "ONE", "NEW", "TWO"}).status, 0);
  EXPECT_EQ(counts({"b.mbox"}), "4 4\n");

  ASSERT_EQ(dump({"export", "mbox", "--per-conference", "Boxes", "ONE"}).status, 0);
  const std::string general = read_file(dir / "Boxes/general");
  ASSERT_EQ(dump({"export", "mbox", "--per-conference", "Boxes", "ONE", "TWO"}).status, 0);
  EXPECT_TRUE(read_file(dir / "Boxes/general") == general);
  EXPECT_EQ(counts({"Boxes/general", "Boxes/sysop"}), "2 2\n2 2\n");
}

// Another program's messages are read by their Message-ID headers: ours
// is not added again, theirs and one without an id stay.
TEST_F(MailExport, AnMboxOfAnotherProgramIsReadForItsIds) {
  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "ONE"}).status, 0);
  std::istringstream lines(read_file(dir / "a.mbox"));
  std::string id;
  for (std::string line; std::getline(lines, line) && id.empty();) {
    if (line.starts_with("Message-ID: ")) id = line.substr(12);
  }
  ASSERT_EQ(python({"foreign.py", "theirs.mbox", id}).status, 0);
  const std::string before = read_file(dir / "theirs.mbox");
  ASSERT_EQ(dump({"export", "mbox", "theirs.mbox", "ONE"}).status, 0);
  EXPECT_EQ(read_file(dir / "theirs.mbox").substr(0, before.size()), before);
  EXPECT_EQ(counts({"theirs.mbox"}), "5 4\n");  // three of theirs, two of ours
}

// A message whose date is no real date: no Date: header, its stored date
// as X-Packet-Date:, the export's time for its separator and its Maildir
// file, and no date in the database.
TEST_F(MailExport, AnUndatedMessageGetsNoDateMadeUp) {
  OldMessage undated = numbered(5, "GENERAL");
  undated.rec.DATE.assign("");
  write_old_packet(dir / "UNDATED", {undated});
  const int64_t before = std::time(nullptr);
  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "UNDATED"}).status, 0);
  ASSERT_EQ(dump({"export", "maildir", "Archive", "UNDATED"}).status, 0);
  const int64_t after = std::time(nullptr);

  const std::string mbox = read_file(dir / "a.mbox");
  const std::string separator = mbox.substr(0, mbox.find('\n'));
  bool export_time = false;
  for (int64_t t = before; t <= after; ++t) {
    export_time = export_time || separator == "From ann@pktconv.invalid " + asctime_at(t);
  }
  EXPECT_TRUE(export_time) << separator;
  EXPECT_EQ(mbox.find("\nDate:"), std::string::npos);
  EXPECT_NE(mbox.find("\nX-Packet-Date:"), std::string::npos);

  const std::string cur = dir / "Archive/cur";
  const Outcome files = run("/bin/sh", {"-c", "ls " + cur});
  struct stat st {};
  ASSERT_EQ(stat((cur + "/" + files.out.substr(0, files.out.find('\n'))).c_str(), &st), 0);
  EXPECT_GE(st.st_mtime, before);
  EXPECT_LE(st.st_mtime, after);

  ASSERT_EQ(dump({"export", "sqlite", "a.db", "UNDATED"}).status, 0);
  const Outcome o = run("/usr/bin/env", {"sqlite3", dir / "a.db",
                                         "SELECT date IS NULL, stored_date FROM messages"});
  EXPECT_EQ(o.out, "1|\n");
}

// Colour codes, a cursor move and a window title leave the mail texts, the
// words staying; a line that began with a code and then "From " is quoted
// as any such line is.
TEST_F(MailExport, MailTextsHaveNoTerminalCodes) {
  write_old_packet(dir / "ANSI",
                   {message("Ann", "All", "Colours",
                            {"\x1B[1;33mYellow\x1B[0m words\x1B[2J\x01",
                             "\x1B]0;title\x07\x1B[0mFrom the sysop\x01"})});
  // The packet holds the codes: show writes them as it writes control bytes.
  EXPECT_NE(dump({"show", "ANSI"}).out.find("\\x1B[1;33mYellow"), std::string::npos);
  ASSERT_EQ(dump({"export", "mbox", "a.mbox", "ANSI"}).status, 0);
  ASSERT_EQ(dump({"export", "maildir", "Archive", "ANSI"}).status, 0);
  const std::string mbox = read_file(dir / "a.mbox");
  EXPECT_NE(mbox.find("\n\nYellow words\n>From the sysop\n\n"), std::string::npos) << mbox;
  const Outcome cat = run("/bin/sh", {"-c", "cat " + (dir / "Archive/cur") + "/*"});
  EXPECT_NE(cat.out.find("\n\nYellow words\nFrom the sysop\n"), std::string::npos) << cat.out;
  for (const std::string& text : {mbox, cat.out}) {
    EXPECT_EQ(text.find('\x1B'), std::string::npos);
    EXPECT_EQ(text.find("\\x1B"), std::string::npos);
  }
  // --keep-escapes keeps them, written as show writes them; the message is
  // the same one, so a Maildir that holds it does not take it again.
  ASSERT_EQ(dump({"--keep-escapes", "export", "mbox", "kept.mbox", "ANSI"}).status, 0);
  EXPECT_NE(read_file(dir / "kept.mbox").find("\\x1B[1;33mYellow\\x1B[0m words"),
            std::string::npos);
  const Outcome again = dump({"--keep-escapes", "export", "maildir", "Archive", "ANSI"});
  EXPECT_NE(again.err.find("0 messages exported, 1 already there"), std::string::npos) << again.err;
  EXPECT_EQ(dump({"--keep-escapes", "export", "sqlite", "a.db", "ANSI"}).status, 2);
}

// The README's recipe: notmuch taught the conference header finds a
// conference's messages by its name, in any letter case, for mail it
// indexed before (reindexed) and mail it indexes after.
TEST_F(MailExport, NotmuchSearchesByConference) {
  if (run("/usr/bin/env", {"notmuch", "--version"}).status != 0) {
    GTEST_SKIP() << "notmuch is not installed";
  }
  write_file(dir / "notmuch-config",
             "[database]\npath=" + (dir / "Mail") +
                 "\n[user]\nname=Test\nprimary_email=test@example.invalid\n[new]\ntags=inbox;\n");
  RunOptions env;
  env.environment = {"NOTMUCH_CONFIG=" + (dir / "notmuch-config")};
  const auto notmuch = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "notmuch");
    const Outcome o = run("/usr/bin/env", args, env);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  };
  ASSERT_EQ(dump({"export", "maildir", "Mail", "ONE"}).status, 0);
  notmuch({"new", "--quiet"});
  notmuch({"config", "set", "index.header.Conference", "X-Conference"});
  notmuch({"reindex", "*"});
  EXPECT_EQ(notmuch({"count", "Conference:general"}), "2\n");
  EXPECT_EQ(notmuch({"count", "Conference:sysop"}), "1\n");

  ASSERT_EQ(dump({"export", "maildir", "Mail", "TWO"}).status, 0);
  notmuch({"new", "--quiet"});
  EXPECT_EQ(notmuch({"count", "Conference:GENERAL"}), "2\n");
  EXPECT_EQ(notmuch({"count", "Conference:sysop"}), "2\n");
}

}  // namespace
}  // namespace pkt::test
