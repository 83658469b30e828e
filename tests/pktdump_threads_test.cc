// Conversations as mail readers see them: the known messages, and replies
// that quote, exported to an mbox and a Maildir, threaded by References:
// and In-Reply-To: as notmuch and mu do (a script of python3's email
// package, and notmuch and mu themselves where they are installed), and in
// the database's column.
// POSIX only (python3, notmuch, mu, sqlite3).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "archive_fixture.h"

namespace pkt::test {
namespace {

// Reads each mbox or Maildir named and prints, per box, its threads as
// notmuch makes them: a message joins every message whose Message-ID,
// References: or In-Reply-To: names an id it names too. A thread is the
// authors of its messages, sorted, one line each, the lines sorted. Then
// the replies (messages with In-Reply-To:, which must be the last id
// References: names), each as "author < parent's author" ("(conversation)"
// where the parent is no message of the box), and the defects under the
// strict policy, if any.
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
            replies.append((author, str(msg['In-Reply-To'])))
            if str(msg['In-Reply-To']) != str(msg['References']).split()[-1]:
                print('In-Reply-To not last in References:', author)
    threads = {}
    for own, author in authors.items():
        threads.setdefault(find(own), []).append(author)
    for line in sorted(', '.join(sorted(t)) for t in threads.values()):
        print(line)
    print('replies:', ', '.join(sorted(a + ' < ' + authors.get(p, '(conversation)')
                                       for a, p in replies)))
)";

// What the script prints for the known messages, threaded.
const std::string kThreaded =
    "Alan Ames\n"
    "Alice Archer, Bob Baker, Carol Clark\n"
    "Dave Dunn, Eve Evans\n"
    "Frank Fox\n"
    "Gina Gray, Nandu Nair\n"
    "Zo\xC3\xAB Zorn\n"
    "replies: Bob Baker < Alice Archer, Carol Clark < Bob Baker, Eve Evans < Dave Dunn, "
    "Gina Gray < Nandu Nair\n";

// The same, exported in two halves: Nandu's message is in the other half,
// so Gina's answers only the conversation.
const std::string kThreadedInHalves =
    kThreaded.substr(0, kThreaded.find("Gina Gray < ")) + "Gina Gray < (conversation)\n";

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
  EXPECT_EQ(threads_of({"split.mbox", "Split"}), kThreadedInHalves + kThreadedInHalves);
}

TEST_F(Threads, NoThreadsLeavesTheHeadersOutAndTheMessageIdsAsTheyAre) {
  ASSERT_EQ(dump({"export", "mbox", "threaded.mbox", "NEW"}).status, 0);
  Outcome o = dump({"export", "mbox", "flat.mbox", "NEW", "--no-threads"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(dump({"export", "--no-threads", "maildir", "Flat", "NEW"}).status, 0);
  EXPECT_EQ(threads_of({"flat.mbox", "Flat"}), kFlat + kFlat);

  // The same mail but for the two headers, folded lines and all.
  std::string threaded = without_export_times(read_file(dir / "threaded.mbox")), kept;
  std::istringstream lines(threaded);
  bool dropping = false;
  for (std::string line; std::getline(lines, line);) {
    dropping = line.starts_with("References: ") || line.starts_with("In-Reply-To: ") ||
               (dropping && line.starts_with(" "));
    if (!dropping) kept += line + "\n";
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

// Replies that quote what they answer, in two packets given latest first
// and exported together: Gus answers Carl, whom he quotes by initials,
// though he wrote to Anna; Ida answers Eve, whose words she quotes
// re-wrapped under "Eve Fox wrote:" along with Anna's one level deeper;
// Kim answers Gus, to whom he writes.
class QuotedReplies : public Threads {
 protected:
  void SetUp() override {
    Threads::SetUp();
    if (IsSkipped()) return;
    const struct {
      const char* from;
      const char* to;
      const char* date;
      std::vector<std::string> lines;
    } said[] = {
        {"Anna Bell", "All", "01-10-94 10:00:00",
         {"Who still has a 2400 baud modem in a drawer somewhere?\x01",
          "Mine still works, though nothing answers it now.\x01"}},
        {"Carl Dunn", "Anna Bell", "01-11-94 10:00:00",
         {"I sold mine at a swap meet for five dollars and a cable.\x01"}},
        {"Eve Fox", "Anna Bell", "01-12-94 10:00:00",
         {"Mine sits under the desk with the old tower and the tape drive.\x01"}},
        {"Gus Hall", "Anna Bell", "01-13-94 10:00:00",
         {" CD> I sold mine at a swap meet for five\x01", " CD> dollars and a cable.\x01", "\x01",
          "You were robbed.\x01"}},
        {"Ida Jones", "All", "01-14-94 10:00:00",
         {"Eve Fox wrote:\x01", "> Mine sits under the desk with the old\x01",
          "> tower and the tape drive.\x01", ">> Who still has a 2400 baud modem in a drawer\x01",
          "So does mine.\x01"}},
        {"Kim Lee", "Gus Hall", "01-15-94 10:00:00",
         {"Five dollars is a fair price for a modem nobody calls.\x01"}},
    };
    std::vector<OldMessage> halves[2];
    for (size_t i = 0; i < std::size(said); ++i) {
      OldMessage m = message(said[i].from, said[i].to, i == 0 ? "Old modems" : "Re: Old modems",
                             said[i].lines);
      m.rec.DATE.assign(said[i].date);
      halves[i < 3].push_back(m);
    }
    write_old_packet(dir / "LATER", halves[0]);
    write_old_packet(dir / "EARLIER", halves[1]);
  }
};

const std::string kQuotedThread =
    "Anna Bell, Carl Dunn, Eve Fox, Gus Hall, Ida Jones, Kim Lee\n"
    "replies: Carl Dunn < Anna Bell, Eve Fox < Anna Bell, Gus Hall < Carl Dunn, "
    "Ida Jones < Eve Fox, Kim Lee < Gus Hall\n";

TEST_F(QuotedReplies, EachReplyAnswersWhatItQuotesAcrossThePacketsOfAnExport) {
  ASSERT_EQ(dump({"export", "mbox", "quoted.mbox", "LATER", "EARLIER"}).status, 0);
  ASSERT_EQ(dump({"export", "maildir", "Quoted", "LATER", "EARLIER"}).status, 0);
  EXPECT_EQ(threads_of({"quoted.mbox", "Quoted"}), kQuotedThread + kQuotedThread);
}

// Each author's depth in the thread of Ida's message, as notmuch's JSON
// nests it: a thread is a list of [message, [replies]].
constexpr std::string_view kNotmuchDepths = R"(import json, sys

def walk(node, depth):
    message, replies = node
    print(depth, message['headers']['From'].split(' <')[0])
    for reply in replies:
        walk(reply, depth + 1)

for thread in json.load(sys.stdin):
    for node in thread:
        walk(node, 0)
)";

// notmuch's and mu's own view, where they are installed (CI installs them):
// one thread per conversation, each reply under its parent.
TEST_F(QuotedReplies, NotmuchAndMuNestEachReplyUnderItsParent) {
  const bool notmuch = run("/usr/bin/env", {"notmuch", "--version"}).status == 0;
  const bool mu = run("/usr/bin/env", {"mu", "--version"}).status == 0;
  if (!notmuch && !mu) GTEST_SKIP() << "neither notmuch nor mu is installed (apt-get install notmuch "
                                       "maildir-utils)";
  std::filesystem::create_directories(dir / "mail");
  ASSERT_EQ(dump({"export", "maildir", "mail/Archive", "NEW"}).status, 0);
  ASSERT_EQ(dump({"export", "maildir", "mail/Quoted", "LATER", "EARLIER"}).status, 0);
  if (notmuch) {
    write_file(dir / "notmuch-config",
               "[database]\npath=" + dir / "mail" + "\n[new]\ntags=\n[user]\nname=T\n"
               "primary_email=t@t.invalid\n");
    write_file(dir / "depths.py", kNotmuchDepths);
    const std::string config = "NOTMUCH_CONFIG=" + dir / "notmuch-config";
    Outcome o = run("/usr/bin/env", {config, "notmuch", "new", "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    o = run("/usr/bin/env", {config, "notmuch", "count", "--output=threads", "folder:Archive"});
    EXPECT_EQ(o.out, std::to_string(kConversations) + "\n");
    o = run("/usr/bin/env", {config, "notmuch", "count", "--output=threads", "folder:Quoted"});
    EXPECT_EQ(o.out, "1\n");
    o = run("/usr/bin/env", {"sh", "-c",
                             config + " notmuch show --format=json --entire-thread=true "
                             "from:Ida | python3 " + dir / "depths.py"});
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out,
              "0 Anna Bell\n1 Carl Dunn\n2 Gus Hall\n3 Kim Lee\n1 Eve Fox\n2 Ida Jones\n");
  }
  if (mu) {
    const std::string home = "--muhome=" + dir / "mu";
    Outcome o = run("/usr/bin/env", {"mu", "init", home, "--maildir=" + dir / "mail"});
    ASSERT_EQ(o.status, 0) << o.err;
    o = run("/usr/bin/env", {"mu", "index", home, "--quiet"});
    ASSERT_EQ(o.status, 0) << o.err;
    // In thread order, a message's line starts with its place in the
    // thread: nothing for the first, a branch ending in ">" further right
    // the deeper a reply lies.
    o = run("/usr/bin/env", {"mu", "find", home, "--threads", "--fields=f", "--sortfield=date",
                             "maildir:/Quoted"});
    ASSERT_EQ(o.status, 0) << o.err;
    std::map<std::string, int> depth;
    std::istringstream lines(o.out);
    for (std::string line; std::getline(lines, line);) {
      const size_t at = line.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
      if (at == std::string::npos) continue;
      const size_t branch = line.rfind('>', at);
      depth[line.substr(at, line.find(' ', at) - at)] =
          branch == std::string::npos ? 0 : static_cast<int>(branch);
    }
    EXPECT_EQ(depth["Anna"], 0) << o.out;
    EXPECT_GT(depth["Carl"], depth["Anna"]) << o.out;
    EXPECT_GT(depth["Gus"], depth["Carl"]) << o.out;
    EXPECT_GT(depth["Kim"], depth["Gus"]) << o.out;
    EXPECT_EQ(depth["Eve"], depth["Carl"]) << o.out;
    EXPECT_EQ(depth["Ida"], depth["Gus"]) << o.out;
  }
}

// A generated archive of conversations whose replies answer known
// parents (bench/make_reply_archive.cc): nineteen replies in twenty, at
// least, answer the right one. make bench measures a larger archive.
TEST(ReplyShare, NineteenRepliesInTwentyAnswerTheirParent) {
  if (kWindows) GTEST_SKIP() << "needs python3";
  TempDir dir;
  Outcome o = run(MAKE_REPLY_ARCHIVE_PATH, {"--conversations", "60", "--seed", "3", dir / "R"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(run(kPktdump, {"export", "mbox", dir / "all.mbox", dir / "R01"}).status, 0);
  o = run("/usr/bin/env", {"python3", REPLY_SHARE_PATH, dir / "all.mbox", dir / "R.parents"});
  ASSERT_EQ(o.status, 0) << o.err;
  const size_t at = o.out.find("share=");
  ASSERT_NE(at, std::string::npos) << o.out;
  EXPECT_GE(std::stod(o.out.substr(at + 6)), 0.95) << o.out;
}

// An archive kept a packet a week, read side by side while the trees are
// noted: replies find parents in earlier weeks' packets, and the packets
// given in the other order give every message the same links.
TEST(ReplyShare, WeeklyPacketsFindParentsInEarlierWeeks) {
  if (kWindows) GTEST_SKIP() << "needs python3";
  TempDir dir;
  Outcome o = run(MAKE_REPLY_ARCHIVE_PATH, {"--weeks", "9", "--per-week", "120", "--conferences",
                                            "4", "--seed", "2", dir / "W"});
  ASSERT_EQ(o.status, 0) << o.err;
  std::vector<std::string> forward = {"export", "mbox", dir / "forward.mbox"};
  std::vector<std::string> backward = {"export", "mbox", dir / "backward.mbox"};
  for (int week = 1; week <= 9; ++week) forward.push_back(dir / ("W0" + std::to_string(week)));
  for (int week = 9; week >= 1; --week) backward.push_back(dir / ("W0" + std::to_string(week)));
  ASSERT_EQ(run(kPktdump, forward).status, 0);
  ASSERT_EQ(run(kPktdump, backward).status, 0);
  o = run("/usr/bin/env", {"python3", REPLY_SHARE_PATH, dir / "forward.mbox", dir / "W.parents"});
  ASSERT_EQ(o.status, 0) << o.err;
  const size_t at = o.out.find("share=");
  ASSERT_NE(at, std::string::npos) << o.out;
  EXPECT_GE(std::stod(o.out.substr(at + 6)), 0.95) << o.out;
  // Message-ID, then its links, for every message of an mbox, sorted.
  const auto links = [](const std::string& mbox) {
    std::vector<std::string> out;
    std::istringstream in(mbox);
    std::string line, current;
    for (bool headers = false; std::getline(in, line);) {
      if (line.starts_with("From ")) {
        if (!current.empty()) out.push_back(current);
        current.clear();
        headers = true;
      } else if (line.empty()) {
        headers = false;
      } else if (headers && (line.starts_with("Message-ID:") || line.starts_with("In-Reply-To:") ||
                             line.starts_with("References:") || line.starts_with(" <"))) {
        current += line + "\n";
      }
    }
    if (!current.empty()) out.push_back(current);
    std::sort(out.begin(), out.end());
    return out;
  };
  const std::vector<std::string> f = links(read_file(dir / "forward.mbox"));
  EXPECT_GT(f.size(), 900u);
  EXPECT_EQ(f, links(read_file(dir / "backward.mbox")));
}

}  // namespace
}  // namespace pkt::test
