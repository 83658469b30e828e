// Conversations as mail readers see them: the known messages exported to an
// mbox and a Maildir, threaded by References: and In-Reply-To: as notmuch
// and mu do (a script of python3's email package, and notmuch and mu
// themselves where they are installed), and in the database's column.
// POSIX only (python3, notmuch, mu, sqlite3).
#include <gtest/gtest.h>

#include <filesystem>

#include "archive_fixture.h"

namespace pkt::test {
namespace {

// Reads each mbox or Maildir named and prints, per box, its threads as
// notmuch makes them: a message joins every message whose Message-ID,
// References: or In-Reply-To: names an id it names too. A thread is the
// authors of its messages, sorted, one line each, the lines sorted. Then
// the replies (messages with In-Reply-To:, which must be what References:
// names) and the defects under the strict policy, if any.
constexpr std::string_view kThreadScript = R"(import email, email.policy, mailbox, os, sys

for path in sys.argv[1:]:
    box = mailbox.Maildir(path, create=False) if os.path.isdir(path) else mailbox.mbox(path)
    parent = {}
    def find(x):
        while parent.setdefault(x, x) != x:
            x = parent[x]
        return x
    authors = {}
    replies = []
    for key in box.iterkeys():
        msg = email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)
        for name in msg.keys():
            if msg.defects or msg[name].defects:
                print('defect', name)
        author = msg['From'].addresses[0].display_name
        own = str(msg['Message-ID'])
        ids = str(msg.get('References', '')).split() + str(msg.get('In-Reply-To', '')).split()
        for other in ids:
            parent[find(other)] = find(own)
        authors[own] = author
        if msg['In-Reply-To'] is not None:
            replies.append(author)
            if str(msg['In-Reply-To']) != str(msg['References']):
                print('In-Reply-To unlike References:', author)
    threads = {}
    for own, author in authors.items():
        threads.setdefault(find(own), []).append(author)
    for line in sorted(', '.join(sorted(t)) for t in threads.values()):
        print(line)
    print('replies:', ', '.join(sorted(replies)))
)";

// What the script prints for the known messages, threaded.
const std::string kThreaded =
    "Alan Ames\n"
    "Alice Archer, Bob Baker, Carol Clark\n"
    "Dave Dunn, Eve Evans\n"
    "Frank Fox\n"
    "Gina Gray, Nandu Nair\n"
    "Zo\xC3\xAB Zorn\n"
    "replies: Bob Baker, Carol Clark, Eve Evans, Gina Gray\n";

// Without threads: each message alone.
const std::string kFlat =
    "Alan Ames\nAlice Archer\nBob Baker\nCarol Clark\nDave Dunn\nEve Evans\nFrank Fox\n"
    "Gina Gray\nNandu Nair\nZo\xC3\xAB Zorn\nreplies: \n";

class Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    if (kWindows) GTEST_SKIP() << "needs python3";
    write_known_packet(dir);
    write_file(dir / "threads.py", kThreadScript);
  }
  Outcome dump(std::vector<std::string> args) { return run(kPktdump, args, {.cwd = dir.path}); }
  std::string threads_of(std::vector<std::string> boxes) {
    std::vector<std::string> args = {"python3", dir / "threads.py"};
    for (const std::string& b : boxes) args.push_back(dir / b);
    const Outcome o = run("/usr/bin/env", args);
    EXPECT_EQ(o.status, 0) << o.err;
    return o.out;
  }
  TempDir dir;
};

TEST_F(Threads, MailReadersThreadEachConversationOnce) {
  ASSERT_EQ(dump({"export", "mbox", "archive.mbox", "NEW"}).status, 0);
  ASSERT_EQ(dump({"export", "maildir", "Archive", "OLD"}).status, 0);
  EXPECT_EQ(threads_of({"archive.mbox", "Archive"}), kThreaded + kThreaded);

  // Packets exported one at a time, in any order, thread the same: the
  // second half first, into the mbox and the Maildir.
  std::vector<OldMessage> halves[2];
  for (size_t i = 0; i < std::size(kKnown); ++i) {
    const KnownMessage& k = kKnown[i];
    OldMessage m = message(k.from, k.to, k.subject, {k.text});
    m.rec.CONFERENCE.assign(k.conference);
    m.rec.DATE.assign(k.date);
    m.rec.STATUS = k.status;
    halves[i < 5].push_back(m);
  }
  write_old_packet(dir / "FIRST", halves[1]);
  write_old_packet(dir / "SECOND", halves[0]);
  for (const char* packet : {"SECOND", "FIRST"}) {
    ASSERT_EQ(dump({"export", "mbox", "split.mbox", packet}).status, 0);
    ASSERT_EQ(dump({"export", "maildir", "Split", packet}).status, 0);
  }
  EXPECT_EQ(threads_of({"split.mbox", "Split"}), kThreaded + kThreaded);
}

TEST_F(Threads, NoThreadsLeavesTheHeadersOutAndTheMessageIdsAsTheyAre) {
  ASSERT_EQ(dump({"export", "mbox", "threaded.mbox", "NEW"}).status, 0);
  Outcome o = dump({"export", "mbox", "flat.mbox", "NEW", "--no-threads"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(dump({"export", "--no-threads", "maildir", "Flat", "NEW"}).status, 0);
  EXPECT_EQ(threads_of({"flat.mbox", "Flat"}), kFlat + kFlat);

  // The same mail but for the two headers.
  std::string threaded = without_export_times(read_file(dir / "threaded.mbox")), kept;
  std::istringstream lines(threaded);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("References: ") && !line.starts_with("In-Reply-To: ")) {
      kept += line + "\n";
    }
  }
  EXPECT_EQ(without_export_times(read_file(dir / "flat.mbox")), kept);

  o = dump({"export", "sqlite", "a.db", "NEW", "--no-threads"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: --no-threads and --per-conference apply to export mbox and "
                   "maildir (see pktdump --help)\n");
}

TEST_F(Threads, TheDatabaseKeepsTheConversationIndexed) {
  ASSERT_EQ(dump({"export", "sqlite", "archive.db", "NEW"}).status, 0);
  const Outcome o = run("/usr/bin/env",
                        {"sqlite3", dir / "archive.db",
                         "SELECT group_concat(number, ',') FROM (SELECT number, conversation"
                         " FROM messages ORDER BY number) GROUP BY conversation ORDER BY 1;"
                         " SELECT count(*) FROM pragma_index_list('messages')"
                         " WHERE name = 'messages_conversation';"
                         " EXPLAIN QUERY PLAN SELECT id FROM messages WHERE conversation = 'x';"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_TRUE(o.out.starts_with("1,2,3\n4,10\n5\n6,7\n8\n9\n1\n")) << o.out;
  EXPECT_NE(o.out.find("USING COVERING INDEX messages_conversation"), std::string::npos)
      << o.out;
}

// notmuch's and mu's own view, where they are installed (CI installs them).
TEST_F(Threads, NotmuchCountsOneThreadPerConversationAndMuNestsReplies) {
  const bool notmuch = run("/usr/bin/env", {"notmuch", "--version"}).status == 0;
  const bool mu = run("/usr/bin/env", {"mu", "--version"}).status == 0;
  if (!notmuch && !mu) GTEST_SKIP() << "neither notmuch nor mu is installed (apt-get install notmuch "
                                       "maildir-utils)";
  std::filesystem::create_directories(dir / "mail");
  ASSERT_EQ(dump({"export", "maildir", "mail/Archive", "NEW"}).status, 0);
  if (notmuch) {
    write_file(dir / "notmuch-config",
               "[database]\npath=" + dir / "mail" + "\n[new]\ntags=\n[user]\nname=T\n"
               "primary_email=t@t.invalid\n");
    const std::string config = "NOTMUCH_CONFIG=" + dir / "notmuch-config";
    Outcome o = run("/usr/bin/env", {config, "notmuch", "new", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    o = run("/usr/bin/env", {config, "notmuch", "count", "--output=threads", "*"});
    EXPECT_EQ(o.out, std::to_string(kConversations) + "\n");
    o = run("/usr/bin/env", {config, "notmuch", "count", "--output=threads", "from:Eve"});
    EXPECT_EQ(o.out, "1\n");
    o = run("/usr/bin/env", {config, "notmuch", "search", "--output=messages", "thread:{from:Eve}"});
    EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), 2) << o.out;
  }
  if (mu) {
    const std::string home = "--muhome=" + dir / "mu";
    Outcome o = run("/usr/bin/env", {"mu", "init", home, "--maildir=" + dir / "mail"});
    ASSERT_EQ(o.status, 0) << o.err;
    o = run("/usr/bin/env", {"mu", "index", home, "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    // In thread order, a message's line starts with its place in the
    // thread: nothing for one alone, a branch ("*>" and a turn) for the
    // messages under a conversation.
    o = run("/usr/bin/env", {"mu", "find", home, "--threads", "--fields=f", "--sortfield=date",
                             "maildir:/Archive"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::map<std::string, std::string> place;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
      if (at != std::string::npos) place[line.substr(at, line.find(' ', at) - at)] = line.substr(0, at);
    }
    for (const char* nested : {"Bob", "Carol", "Eve", "Gina", "Alice", "Nandu", "Dave"}) {
      EXPECT_NE(place[nested].find("*>"), std::string::npos) << nested << "\n" << o.out;
    }
    for (const char* alone : {"Frank", "Alan"}) {
      EXPECT_EQ(place[alone].find("*>"), std::string::npos) << alone << "\n" << o.out;
    }
  }
}

}  // namespace
}  // namespace pkt::test
