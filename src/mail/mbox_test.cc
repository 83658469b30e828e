/*
 * Tests put_mbox_message by building a message from plain_message, changing a field or two,
 * rendering it through mbox_of with the test code page and a style, and comparing the whole output
 * or the part after the headers. In the stored text a \x01 byte ends a line, and the tests expect
 * it written as a line feed. kStyle turns threads on, drops terminal escapes, and gives the export
 * time that the separator line uses when a message has no real date. Off Windows, the last test
 * writes two messages to a file and has Python's mailbox and email packages parse them back.
 */
#include "mail/mbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "feed/conversation.h"
#include "feed/export_test_util.h"
#include "feed/message_id.h"

namespace pkt {
namespace {

// The baseline every test starts from. Status 4|32 is expected as "X-Packet-Status:
// PRIVATE,ROUTED" plus "Sensitivity: Private", the key is expected in hexadecimal, and each \x01
// in the text becomes a line end.
ArchiveMessage plain_message() {
  ArchiveMessage m;
  m.from = "Alice Archer";
  m.to = "All";
  m.subject = "Welcome";
  m.conference = "GENERAL";
  m.date = 0x1C6E4B5A;  // 1994-03-14 09:26:52
  m.status = 4 | 32;
  m.key = 0x1B9FBF7D;
  m.text = "Hello\x01world\x01";
  return m;
}

// The time of a made-up export, for messages with no real date.
const MboxStyle kStyle = {true, Escapes::kDrop, "Thu Dec 17 21:40:00 2026"};

// The id passed in is message_id(m), so tests can look for "Message-ID: " + message_id(m). The
// style defaults to kStyle.
std::string mbox_of(const ArchiveMessage& m, const MboxStyle& style = kStyle) {
  StringOutput s;
  put_mbox_message(s.out, m, message_id(m), test_cp437(), style);
  return s.done();
}

// Full layout: a "From address date" separator, the headers, a blank line, the body, then one more
// blank line that closes the message.
TEST(Mbox, WritesSeparatorHeadersBodyAndBlankLine) {
  const ArchiveMessage m = plain_message();
  EXPECT_EQ(mbox_of(m),
            "From alice.archer@pktconv.invalid Mon Mar 14 09:26:52 1994\n"
            "Date: Mon, 14 Mar 1994 09:26:52 -0000\n"
            "From: Alice Archer <alice.archer@pktconv.invalid>\n"
            "To: All <all@pktconv.invalid>\n"
            "Subject: Welcome\n"
            "Message-ID: " + message_id(m) + "\n"
            "References: " + conversation_id(conversation_hash("GENERAL", "Welcome", "")) + "\n"
            "X-Conference: GENERAL\n"
            "List-Id: GENERAL <general.conference.pktconv.invalid>\n"
            "X-Packet-Status: PRIVATE,ROUTED\n"
            "Sensitivity: Private\n"
            "X-Packet-Key: 0x1B9FBF7D\n"
            "MIME-Version: 1.0\n"
            "Content-Type: text/plain; charset=utf-8\n"
            "Content-Transfer-Encoding: 8bit\n"
            "\n"
            "Hello\n"
            "world\n"
            "\n");
}

// Every message names its conversation; a reply also answers it. Without
// threads, neither header is written and the rest stays as it was.
TEST(Mbox, NamesTheConversationAndAnswersItInAReply) {
  // In-Reply-To is expected for a "Re:" or "RE[2]:" subject, and for status 1 without 2. Status
  // 1|2, or 2 alone with a plain subject, starts a conversation and gets References only.
  const struct {
    std::string_view subject;
    uint8_t status;
    bool reply;
  } cases[] = {
      {"Welcome", 0, false},
      {"Re: Welcome", 0, true},
      {"RE[2]: welcome", 0, true},
      {"Welcome", 1, true},       // THRDELEM: continues a thread
      {"Welcome", 1 | 2, false},  // and starts it: the first message
      {"Welcome", 2, false},
      {"Re: Welcome", 2, true},
  };
  // Every case is expected to use this one id, so the Re prefixes and the letter case of "RE[2]:
  // welcome" must not change the conversation hash.
  const std::string conversation =
      conversation_id(conversation_hash("GENERAL", "Welcome", ""));
  for (const auto& c : cases) {
    ArchiveMessage m = plain_message();
    m.subject = c.subject;
    m.status = c.status;
    const std::string with = mbox_of(m);
    // In a reply, In-Reply-To is expected directly after the Message-ID line and before
    // References.
    std::string want = "\nReferences: " + conversation + "\n";
    if (c.reply) want = "\nIn-Reply-To: " + conversation + want;
    EXPECT_NE(with.find(message_id(m) + want), std::string::npos) << c.subject << "\n" << with;
    EXPECT_EQ(with.find("In-Reply-To:") != std::string::npos, c.reply) << c.subject;

    MboxStyle flat = kStyle;
    flat.threads = false;
    std::string without = with;
    // Each erase runs from the line feed before the header up to, but not including, the line's
    // own end. That removes the whole header line. With threads off, the output must equal this,
    // so these two headers are the only difference.
    for (const char* name : {"\nIn-Reply-To: ", "\nReferences: "}) {
      if (const size_t at = without.find(name); at != std::string::npos) {
        without.erase(at, without.find('\n', at + 1) - at);
      }
    }
    EXPECT_EQ(mbox_of(m, flat), without) << c.subject;
  }
}

// What follows the blank line after the headers.
std::string body_of(const ArchiveMessage& m) {
  const std::string all = mbox_of(m);
  // The headers hold no empty line, so the first "\n\n" is the blank line that ends them.
  return all.substr(all.find("\n\n") + 2);
}

// A line that starts with "From " after any number of '>' gets one more '>'. A leading space, a
// missing space or a colon leaves it alone. Text without a final line end still gets one, and
// empty text adds only the closing blank line.
TEST(Mbox, QuotesFromLinesAndEndsTheBodyInALineEnd) {
  const struct {
    std::string_view text;
    const char* body;
  } cases[] = {
      {"From here\x01>From there\x01>>From x\x01 From y\x01",
       ">From here\n>>From there\n>>>From x\n From y\n\n"},
      // Near misses stay as they are.
      {"From\x01>Fro\x01" "Frm \x01>\x01>From:\x01", "From\n>Fro\nFrm \n>\n>From:\n\n"},
      {"no line end", "no line end\n\n"},
      {"From ", ">From \n\n"},
      {"", "\n"},
      // Control bytes are shown as show shows them; a CR or LF byte can
      // never end a line.
      {"a\rb\nc\td", "a\\x0Db\\x0Ac\td\n\n"},
  };
  for (const auto& c : cases) {
    ArchiveMessage m = plain_message();
    m.text = c.text;
    EXPECT_EQ(body_of(m), c.body) << c.text;
  }
}

// Colour codes go before the quoting sees the line; kept, they are
// written as every control byte is. The id is the one of the text as
// stored either way.
TEST(Mbox, DropsTerminalEscapesUnlessKept) {
  // The escape before "From the sysop" is dropped before quoting runs, so that line is quoted.
  // When escapes are kept, ESC is written as the four characters "\x1B", the line then starts with
  // a backslash, and it stays unquoted.
  ArchiveMessage m = plain_message();
  m.text = "\x1B[1;33mYellow\x1B[0m words\x01\x1B[0mFrom the sysop\x01\x1B[2J";
  EXPECT_EQ(body_of(m), "Yellow words\n>From the sysop\n\n");
  MboxStyle kept = kStyle;
  kept.escapes = Escapes::kKeep;
  const std::string all = mbox_of(m, kept);
  EXPECT_EQ(all.substr(all.find("\n\n") + 2),
            "\\x1B[1;33mYellow\\x1B[0m words\n\\x1B[0mFrom the sysop\n\\x1B[2J\n\n");
  // The Message-ID comes from the stored text, escapes included, whether or not they are dropped
  // from the body.
  EXPECT_NE(mbox_of(m).find("Message-ID: " + message_id(m) + "\n"), std::string::npos);
}

// Line ends are found eight bytes at a time: a From line is quoted at
// every place its line can begin in and after a word.
TEST(Mbox, QuotesFromLinesWhereverTheirLineBegins) {
  // Leads of 0 to 19 bytes move each line start through every offset within an eight-byte block,
  // and into the next block.
  for (size_t before = 0; before < 20; ++before) {
    const std::string lead(before, 'x');
    ArchiveMessage m = plain_message();
    const std::string text = lead + "\x01" "From a\x01" + lead + "\x01>From b\x01" "Fro\x01" "From z";
    m.text = text;
    EXPECT_EQ(body_of(m), lead + "\n>From a\n" + lead + "\n>>From b\nFro\n>From z\n\n") << before;
  }
}

// The separator takes the export's time, the headers no Date: at all.
TEST(Mbox, KeepsADateThatIsNoRealDateAsStored) {
  // stored_date keeps the text as stored. The expectations are the export time in the separator,
  // no Date: header, "X-Packet-Date" with the stored text, NOSTATUS for status 0, no Sensitivity,
  // and no conference headers for an empty conference.
  ArchiveMessage m = plain_message();
  m.date = 0x37F7F000;
  m.stored_date = "0x37F7F000";
  m.status = 0;
  m.conference = "";
  const std::string text = mbox_of(m);
  // An rfind starting at position 0 tests only for a prefix: the separator must be the first line.
  EXPECT_EQ(text.rfind("From alice.archer@pktconv.invalid Thu Dec 17 21:40:00 2026\n", 0), 0u);
  EXPECT_NE(text.find("\nX-Packet-Date: 0x37F7F000\n"), std::string::npos);
  EXPECT_EQ(text.find("\nDate:"), std::string::npos);
  EXPECT_NE(text.find("\nX-Packet-Status: NOSTATUS\n"), std::string::npos);
  EXPECT_EQ(text.find("Sensitivity"), std::string::npos);
  EXPECT_EQ(text.find("Conference"), std::string::npos);
  EXPECT_EQ(text.find("List-Id"), std::string::npos);
}

#ifndef _WIN32
// Python's mailbox and email packages, with the strict default policy,
// read the file back: no defects, and every text decoded to its UTF-8.
TEST(Mbox, ReadsBackWithoutDefects) {
  TempDir dir;
  const std::string path = dir / "archive.mbox";
  const std::string script = dir / "read.py";
  {
    std::ofstream py(script);
    py << R"(import mailbox, email, email.policy, sys
for raw in (mailbox.mbox(sys.argv[1]).get_bytes(k) for k in mailbox.mbox(sys.argv[1]).iterkeys()):
    msg = email.message_from_bytes(raw, policy=email.policy.default)
    defects = list(msg.defects)
    for name in msg.keys():
        defects += msg[name].defects
    print('defects', len(defects), [str(d) for d in defects])
    for name in ('From', 'To', 'Subject', 'X-Conference', 'List-Id', 'Date', 'X-Packet-Date'):
        if msg[name] is not None:
            print(name, str(msg[name]))
    print('display', msg['From'].addresses[0].display_name)
    print('body', msg.get_content().replace('\n', '|'))
)";
  }
  {
    // The Output writes straight to the FILE through its callback. It is flushed before fclose,
    // and fclose's status is checked, so a failed write fails the test.
    Output out;
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    out.ctx = f;
    out.write = [](void* ctx, std::string_view b) {
      std::fwrite(b.data(), 1, b.size(), static_cast<std::FILE*>(ctx));
    };
    ArchiveMessage m = plain_message();
    // Double quotes in a name must round-trip: the expected From header escapes them, and the
    // parsed display name shows them plain.
    m.from = "Ren\x82 \"Le Grand\" M\x81ller";
    m.to = "J. Smith (Hub)";
    m.subject = "\xC9\xCD\xCD\xBB Caf\x82 cr\x8Ame br\x96l\x82" "e, na\x8Bve \x9B\x9C\x9D \xE0\xE1";
    m.conference = "\x8E\x99\x9A TALK";
    m.text = "First line\x01" "From the archive\x01>From again\x01\x01\x82t\x82 \xAB\x01";
    put_mbox_message(out, m, message_id(m), test_cp437(), kStyle);
    ArchiveMessage n = plain_message();
    n.date = 0x28000000;
    // A stored date of blanks and punctuation is expected back unchanged in X-Packet-Date, with no
    // Date: header, and empty text reads back as an empty body.
    n.stored_date = "  -  -   :  :";
    n.text = "";
    put_mbox_message(out, n, message_id(n), test_cp437(), kStyle);
    out.flush();
    ASSERT_EQ(std::fclose(f), 0);
  }
  const std::string command = "python3 " + script + " " + path;
  // Python's output goes to got. A nonzero pclose status fails the test and prints that output.
  std::FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string got;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) got.append(buffer, n);
  ASSERT_EQ(pclose(p), 0) << got;
  EXPECT_EQ(got,
            "defects 0 []\n"
            "From \"Ren\xC3\xA9 \\\"Le Grand\\\" M\xC3\xBCller\" <rene.le.grand.muller@pktconv.invalid>\n"
            "To \"J. Smith (Hub)\" <j.smith.hub@pktconv.invalid>\n"
            "Subject \xE2\x95\x94\xE2\x95\x90\xE2\x95\x90\xE2\x95\x97 Caf\xC3\xA9 cr\xC3\xA8me "
            "br\xC3\xBBl\xC3\xA9" "e, na\xC3\xAFve \xC2\xA2\xC2\xA3\xC2\xA5 \xCE\xB1\xC3\x9F\n"
            "X-Conference \xC3\x84\xC3\x96\xC3\x9C TALK\n"
            "List-Id \xC3\x84\xC3\x96\xC3\x9C TALK <aou.talk.conference.pktconv.invalid>\n"
            "Date Mon, 14 Mar 1994 09:26:52 -0000\n"
            "display Ren\xC3\xA9 \"Le Grand\" M\xC3\xBCller\n"
            "body First line|>From the archive|>>From again||\xC3\xA9t\xC3\xA9 \xC2\xBD|\n"
            "defects 0 []\n"
            "From Alice Archer <alice.archer@pktconv.invalid>\n"
            "To All <all@pktconv.invalid>\n"
            "Subject Welcome\n"
            "X-Conference GENERAL\n"
            "List-Id GENERAL <general.conference.pktconv.invalid>\n"
            "X-Packet-Date   -  -   :  :\n"
            "display Alice Archer\n"
            "body \n");
}
#endif

}  // namespace
}  // namespace pkt
