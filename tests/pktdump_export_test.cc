// pktdump export and search on the sample packet and a fixture of names and
// subjects outside ASCII, both converted into one new packet by pktconv.
// What mail programs see is read back with python3's mailbox and email
// packages, the database with the sqlite3 program; those cases are POSIX
// only.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

const std::string kSample = std::string(EXAMPLES_DIR) + "/SAMPLE";

// Reads an mbox or a Maildir and checks every message against the JSON
// lines of pktdump show: display names, subject, conference, date, privacy
// and text, and no defect anywhere under the strict default policy. The
// mbox gives the order; the Maildir's messages are matched by Message-ID.
// Prints one line per box, or what differs.
constexpr std::string_view kCheckScript = R"(import email, email.policy, json, mailbox, sys
from datetime import datetime

shown = [json.loads(line) for line in open(sys.argv[1], encoding='utf-8')]

def read(box):
    for key in box.iterkeys():
        yield email.message_from_bytes(box.get_bytes(key), policy=email.policy.default)

def check(msg, want):
    n = want['message']
    defects = list(msg.defects)
    for name in msg.keys():
        defects += msg[name].defects
    if defects:
        print(n, 'defects', defects)
    got = {
        'from': msg['From'].addresses[0].display_name,
        'to': msg['To'].addresses[0].display_name,
        'subject': str(msg['Subject']),
        'conference': str(msg['X-Conference'] or ''),
        'private': msg['Sensitivity'] == 'Private',
        'text': msg.get_content(),
    }
    text = want['text'].replace('\x01', '\n')
    if text and not text.endswith('\n'):
        text += '\n'
    expected = {
        'from': want['INFO[1]'],
        'to': want['INFO[2]'],
        'subject': want['SUBJECT'],
        'conference': want['CONFERENCE'],
        'private': 'PRIVATE' in want['flags'],
        'text': text,
    }
    for k in expected:
        if got[k] != expected[k]:
            print(n, k, repr(got[k]), '!=', repr(expected[k]))
    if want['date'] is None:
        if msg['Date'] is not None:
            print(n, 'a Date for no real date:', msg['Date'])
    else:
        date = datetime.strptime(want['date'], '%Y-%m-%d %H:%M:%S')
        if not str(msg['Date']).endswith(' -0000') or msg['Date'].datetime.replace(tzinfo=None) != date:
            print(n, 'Date', msg['Date'], '!=', want['date'])

ids = []
for msg, want in zip(read(mailbox.mbox(sys.argv[2])), shown):
    check(msg, want)
    ids.append(str(msg['Message-ID']))
print('mbox', len(ids))

by_id = dict(zip(ids, shown))
count = 0
for msg in read(mailbox.Maildir(sys.argv[3], create=False)):
    count += 1
    check(msg, by_id[str(msg['Message-ID'])])
print('maildir', count)
)";

// Names, a subject and a conference in code page 437 letters, a private
// message, and a word found in no other message.
std::vector<OldMessage> accented() {
  OldMessage first = message("Ren\x82 M\x81ller", "Zo\x89 \x8E" "cker",
                             "Caf\x82 cr\x8Ame \xAB price",
                             {"Gr\x81\xE1" "e aus K\x94ln,\x01", "the zeppelin lands at six.\x01"});
  first.rec.CONFERENCE.assign("\x8E\x99\x9A TALK");
  first.rec.STATUS = PRIVATE;
  OldMessage second = message("Ana", "All", "Se\xA4or \"Quoted\"", {"Plain text.\x01"});
  second.rec.DATE.assign("07-04-96 10:00:00");
  return {first, second};
}

class DumpExport : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(run(PKTCONV_PATH, {kSample, dir / "NEW"}).status, 0);
    write_old_packet(dir / "INTL", accented());
    ASSERT_EQ(run(PKTCONV_PATH, {dir / "INTL", dir / "NEW"}).status, 0);
  }
  Outcome dump(std::vector<std::string> args) {
    return run(kPktdump, args, {.cwd = dir.path});
  }
  // The Message-IDs of an mbox, in order.
  std::vector<std::string> message_ids(const std::string& mbox) {
    std::vector<std::string> ids;
    std::istringstream lines(read_file(mbox));
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("Message-ID: ")) ids.push_back(line);
    }
    return ids;
  }
  static std::string without_stored_dates(const std::string& mbox) {
    std::string kept;
    std::istringstream lines(mbox);
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("X-Packet-Date: ")) kept += line + "\n";
    }
    return kept;
  }
  // The Maildir's files and what they hold.
  std::vector<std::string> maildir_files(const std::string& maildir) {
    std::vector<std::string> files;
    for (const char* sub : {"tmp", "new", "cur"}) {
      for (const auto& e : std::filesystem::directory_iterator(maildir + "/" + sub)) {
        files.push_back(std::string(sub) + "/" + e.path().filename().string() + "\n" +
                        read_file(e.path().string()));
      }
    }
    std::sort(files.begin(), files.end());
    return files;
  }
  Outcome sqlite3(const std::string& db, const std::string& sql) {
    return run("/usr/bin/env", {"sqlite3", db, sql});
  }
  TempDir dir;
};

#ifndef _WIN32  // needs python3
TEST_F(DumpExport, MboxAndMaildirReadBackAsShowShowsThem) {
  Outcome shown = dump({"--json", "show", "NEW"});
  ASSERT_EQ(shown.status, 0) << shown.err;
  write_file(dir / "shown.jsonl", shown.out);
  write_file(dir / "check.py", kCheckScript);

  Outcome o = dump({"export", "mbox", "archive.mbox", "NEW"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out + o.err, "8 messages exported, 0 already there\n");
  o = dump({"export", "maildir", "Archive", "NEW"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out + o.err, "8 messages exported, 0 already there\n");

  o = run("/usr/bin/env",
          {"python3", dir / "check.py", dir / "shown.jsonl", dir / "archive.mbox", dir / "Archive"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "mbox 8\nmaildir 8\n");

  // The cases that matter are among the eight.
  const std::string mbox = read_file(dir / "archive.mbox");
  EXPECT_NE(mbox.find("\nSensitivity: Private\n"), std::string::npos);
  EXPECT_NE(mbox.find("\n\xE2\x96\xA0 PolderLINK 3.10: BETA02 * Bob's point\n"), std::string::npos)
      << "a tag line stays in the text";
  EXPECT_NE(mbox.find("\nX-Packet-Date: 0x37F7F000\n"), std::string::npos);
}
#endif

TEST_F(DumpExport, StandardOutputTakesTheMboxAndAFileIsAppendedTo) {
  Outcome o = dump({"export", "mbox", "-", "NEW"});
  EXPECT_EQ(o.status, 0) << o.err;
  write_file(dir / "archive.mbox", "From a@b Thu Jan  1 00:00:00 1970\n\nkept\n\n");
  ASSERT_EQ(dump({"export", "mbox", "archive.mbox", "NEW"}).status, 0);
  EXPECT_EQ(without_export_times(read_file(dir / "archive.mbox")),
            "From a@b Thu Jan  1 00:00:00 1970\n\nkept\n\n" + without_export_times(o.out));
}

TEST_F(DumpExport, AnOldPacketAndItsConversionGiveTheSameMessageIds) {
  ASSERT_EQ(dump({"export", "mbox", "old.mbox", kSample, dir / "INTL"}).status, 0);
  ASSERT_EQ(dump({"export", "mbox", "new.mbox", "NEW"}).status, 0);
  const std::vector<std::string> ids = message_ids(dir / "new.mbox");
  ASSERT_EQ(ids.size(), 8u);
  EXPECT_EQ(message_ids(dir / "old.mbox"), ids);
  // The whole messages are the same but for how a date that is no real
  // date is stored: an old date text, a new packed value.
  EXPECT_EQ(without_stored_dates(without_export_times(read_file(dir / "old.mbox"))),
            without_stored_dates(without_export_times(read_file(dir / "new.mbox"))));

  // So the old packet exported after its conversion adds nothing.
  ASSERT_EQ(dump({"export", "maildir", "Archive", "NEW"}).status, 0);
  const std::vector<std::string> files = maildir_files(dir / "Archive");
  EXPECT_EQ(files.size(), 8u);
  ASSERT_EQ(dump({"export", "maildir", "Archive", kSample}).status, 0);
  EXPECT_EQ(maildir_files(dir / "Archive"), files);
}

TEST_F(DumpExport, ExportingTwiceChangesNothing) {
  ASSERT_EQ(dump({"export", "maildir", "Archive", "NEW"}).status, 0);
  const std::vector<std::string> files = maildir_files(dir / "Archive");
  ASSERT_EQ(dump({"export", "maildir", "Archive", "NEW"}).status, 0);
  EXPECT_EQ(maildir_files(dir / "Archive"), files);

#ifndef _WIN32  // no SQLite in the Windows build
  const std::string counts =
      "SELECT (SELECT count(*) FROM packets), (SELECT count(*) FROM messages),"
      " (SELECT count(*) FROM messages_fts), (SELECT group_concat(exported_at) FROM packets)";
  Outcome o = dump({"export", "sqlite", "archive.db", "NEW", kSample});
  ASSERT_EQ(o.status, 0) << o.err;
  const Outcome before = sqlite3(dir / "archive.db", counts);
  ASSERT_EQ(before.status, 0) << before.err;
  EXPECT_TRUE(before.out.starts_with("2|8|8|")) << before.out;
  ASSERT_EQ(dump({"export", "sqlite", "archive.db", "NEW", kSample}).status, 0);
  EXPECT_EQ(sqlite3(dir / "archive.db", counts).out, before.out);

  o = sqlite3(dir / "archive.db",
              "PRAGMA user_version; SELECT from_name, subject, conference, date, status_names"
              " FROM messages WHERE message_id = (SELECT message_id FROM messages"
              " WHERE number = 7)");
  EXPECT_EQ(o.out,
            "4\nRen\xC3\xA9 M\xC3\xBCller|Caf\xC3\xA9 cr\xC3\xA8me \xC2\xBD price|"
            "\xC3\x84\xC3\x96\xC3\x9C TALK|1993-12-31T23:59:58|PRIVATE\n");
#endif
}

#ifndef _WIN32  // no SQLite in the Windows build
TEST_F(DumpExport, SearchFindsAWordAndListsItsMessage) {
  ASSERT_EQ(dump({"export", "sqlite", "archive.db", "NEW"}).status, 0);
  const std::string packet = std::string("\"").append(json_path(dir / "NEW")).append("\"");
  Outcome list = dump({"list", "NEW"});
  std::vector<std::string> lines;
  std::istringstream in(list.out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 8u);

  // Under each line, the words around the match; in a pipe, plain.
  const std::string zeppelin = "    Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, the zeppelin lands at six.\n";
  Outcome o = dump({"search", "archive.db", "zeppelin"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, packet + "  " + lines[6] + "\n" + zeppelin);

  // Accents do not matter to a word; a subject is searched as a text is.
  o = dump({"search", "archive.db", "muller"});
  EXPECT_EQ(o.out, packet + "  " + lines[6] + "\n" + zeppelin);
  o = dump({"search", "archive.db", "subject:welcome"});
  std::vector<std::string> hits;
  std::istringstream hit_lines(o.out);
  for (std::string line; std::getline(hit_lines, line);) {
    if (!line.starts_with("    ")) hits.push_back(line);
  }
  std::sort(hits.begin(), hits.end());
  EXPECT_EQ(hits, (std::vector<std::string>{packet + "  " + lines[0], packet + "  " + lines[1]}));

  Outcome json_list = dump({"--json", "list", "NEW"});
  o = dump({"--json", "search", "archive.db", "zeppelin"});
  const size_t seventh = json_list.out.find("{\"message\":7,");
  ASSERT_NE(seventh, std::string::npos);
  const std::string listed =
      json_list.out.substr(seventh + 1, json_list.out.find('\n', seventh) - seventh - 2);
  EXPECT_EQ(o.out, "{\"packet\":" + packet + "," + listed +
                       ",\"snippet\":\"Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln, the zeppelin lands at six.\"}\n");
}
#endif

TEST_F(DumpExport, ADamagedPacketExportsWhatCanBeReadAndReportsTheRest) {
  // The body file loses its last bytes: the last message's body is cut.
  std::string bodies = read_file(dir / "NEW.PLD");
  bodies.resize(bodies.size() - 3);
  write_file(dir / "NEW.PLD", bodies);
  Outcome check = dump({"check", "NEW"});
  ASSERT_EQ(check.status, 1);
  const std::string problem = check.out.substr(0, check.out.find('\n') + 1);
  EXPECT_NE(problem.find("message 8: "), std::string::npos) << check.out;

  Outcome o = dump({"export", "maildir", "Archive", "NEW"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, problem + "7 messages exported, 0 already there, 1 with problems\n");
  EXPECT_EQ(maildir_files(dir / "Archive").size(), 7u);

  // An old packet whose line file lost the last line of its last message.
  write_old_packet(dir / "CUT", accented());
  std::string lines = read_file(dir / "CUT.DTO");
  lines.resize(lines.size() - 128);
  write_file(dir / "CUT.DTO", lines);
  o = dump({"export", "mbox", "cut.mbox", "CUT"});
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, shown(dir / "CUT.DTO") + ":" + std::to_string(lines.size()) +
                       ": message 2: line record " + std::to_string(lines.size() / 128) +
                       " reaches past the end of the line file\n"
                       "1 message exported, 0 already there, 1 with problems\n");
  EXPECT_EQ(message_ids(dir / "cut.mbox").size(), 1u);
}

// Messages are read ahead of the export in batches; what comes out is
// still every message taken, in the packet's order, each problem line
// before the messages after it. Enough messages for several batches, one
// of them with more than a batch's worth of text, four that cannot be
// read, a conference filter leaving out two in three.
TEST_F(DumpExport, ManyMessagesComeInOrderWithTheirProblems) {
  const auto subject_of = [](int n) { return std::string(1, 'm').append(std::to_string(n)); };
  std::vector<OldMessage> messages;
  for (int n = 1; n <= 300; ++n) {
    std::vector<std::string> lines = {"message " + std::to_string(n) + "\x01"};
    if (n == 201) lines.assign(9000, std::string(120, 'x') + "\x01");
    messages.push_back(message("A", "B", subject_of(n), lines));
    messages.back().rec.CONFERENCE.assign(n % 3 == 0 ? "KEPT" : "LEFT");
  }
  write_old_packet(dir / "MANY", messages);
  const std::vector<int> unreadable = {50, 120, 121, 250};
  std::vector<OLDPOINTER> records = read_old_pointers(dir / "MANY.PTO");
  std::string pointers;
  for (size_t i = 0; i < records.size(); ++i) {
    if (std::ranges::count(unreadable, static_cast<int>(i) + 1) != 0) records[i].WHERE = 65000;
    pointers += encode(records[i]);
  }
  write_file(dir / "MANY.PTO", pointers);

  Outcome o = dump({"export", "mbox", "--conference", "KEPT", "many.mbox", "MANY"});
  EXPECT_EQ(o.status, 1);
  std::string want_err;
  for (const int n : unreadable) {
    want_err += shown(dir / "MANY.DTO") + ":" + std::to_string(65000 * 128) + ": message " +
                std::to_string(n) + ": line record 65000 reaches past the end of the line file\n";
  }
  // Problems of messages the part leaves out are reported and counted all
  // the same.
  EXPECT_EQ(o.err, want_err + "99 messages exported, 0 already there, 4 with problems\n");
  std::string want_subjects, subjects;
  for (int n = 3; n <= 300; n += 3) {
    if (std::ranges::count(unreadable, n) == 0) want_subjects += subject_of(n) + " ";
  }
  std::istringstream lines(read_file(dir / "many.mbox"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Subject: ")) subjects += line.substr(9) + " ";
  }
  EXPECT_EQ(subjects, want_subjects);
  EXPECT_NE(read_file(dir / "many.mbox").find(std::string(120, 'x')), std::string::npos);
}

// Packets are read side by side, several at once: what comes out is still
// every packet's messages in the order of the packets, and each packet's
// problems before the messages after them. More packets than are read at
// once, one message of each that cannot be read, one packet with more text
// than is read ahead of the export; an mbox, which has its packets read
// side by side, and the forms that have them read one at a time.
TEST_F(DumpExport, PacketsReadSideBySideComeInOrderWithTheirProblems) {
  constexpr int kPackets = 7;
  std::vector<std::string> args, want_err_lines;
  std::string want_subjects;
  for (int k = 0; k < kPackets; ++k) {
    std::vector<OldMessage> messages;
    for (int n = 1; n <= 40; ++n) {
      std::vector<std::string> lines = {"message " + std::to_string(n) + "\x01"};
      if (k == 2 && n == 30) lines.assign(30000, std::string(120, 'x') + "\x01");
      const std::string subject = std::string(1, 'p').append(std::to_string(k)).append(
          1, 'm').append(std::to_string(n));
      messages.push_back(message("A", "B", subject, lines));
      if (n != k + 5) want_subjects += subject + " ";
    }
    const std::string base = dir / std::string(1, 'P').append(std::to_string(k));
    write_old_packet(base, messages);
    std::vector<OLDPOINTER> records = read_old_pointers(base + ".PTO");
    records[size_t(k + 4)].WHERE = 65000;
    std::string pointers;
    for (const OLDPOINTER& r : records) pointers += encode(r);
    write_file(base + ".PTO", pointers);
    args.push_back(base);
    want_err_lines.push_back(shown(base + ".DTO") + ":" + std::to_string(65000 * 128) +
                             ": message " + std::to_string(k + 5) +
                             ": line record 65000 reaches past the end of the line file\n");
  }
  std::string want_err;
  for (const std::string& line : want_err_lines) want_err += line;
  std::vector<std::string> forms = {"mbox", "maildir"};
#ifndef _WIN32  // no SQLite in the Windows build
  forms.push_back("sqlite");
#endif
  for (const std::string& form : forms) {
    std::vector<std::string> command = {"export", form, dir / ("all." + form)};
    command.insert(command.end(), args.begin(), args.end());
    Outcome o = dump(command);
    EXPECT_EQ(o.status, 1) << form;
    EXPECT_EQ(o.err, want_err + "273 messages exported, 0 already there, 7 with problems\n")
        << form;
  }
  std::string subjects;
  std::istringstream lines(read_file(dir / "all.mbox"));
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("Subject: ")) subjects += line.substr(9) + " ";
  }
  EXPECT_EQ(subjects, want_subjects);
}

#ifdef _WIN32  // the Windows build only
TEST_F(DumpExport, WindowsSaysItHasNoSqlite) {
  for (std::vector<std::string> args : {std::vector<std::string>{"export", "sqlite", "a.db", "NEW"},
                                        std::vector<std::string>{"export", "html", "site", "NEW"},
                                        std::vector<std::string>{"search", "a.db", "word"}}) {
    Outcome o = dump(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_EQ(o.err, "pktdump: this build has no SQLite: export sqlite, export html, search and stats of a database are not in it\n");
  }
}
#endif

}  // namespace
}  // namespace pkt::test
