// pktdump export html on real packets: an archive of several conferences
// and years written here, the sample packet, and a packet of hostile names,
// subjects, conferences and texts. The site is read back with python3
// (tests/web/site_check.py: links, anchors, no markup from a message), the
// index with the sqlite3 program; the browser test drives Debian's
// Chromium through tests/web/site_test.mjs, and is skipped, saying why,
// where node, Chromium or the npm packages are missing. POSIX only.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <sstream>

#include "dump_fixtures.h"

namespace pkt::test {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(EXAMPLES_DIR) + "/SAMPLE";
const std::string kWeb = WEB_TEST_DIR;
// The one word of the archive that a single message holds.
constexpr std::string_view kSearchWord = "zyzzogeton";

OldMessage dated(std::string_view conference, std::string_view date, std::string_view from,
                 std::string_view subject, std::vector<std::string> lines) {
  // Each line ends in the line-break mark; without it the next record
  // goes on with the same line.
  for (std::string& line : lines) line += '\x01';
  OldMessage m = message(from, "All", subject, std::move(lines));
  m.rec.CONFERENCE.assign(conference);
  m.rec.DATE.assign(date);
  m.rec.NODE[0].assign("POLDER");
  return m;
}

// Three conferences over three years, replies among them, box drawing and
// ANSI colours in the texts.
std::vector<OldMessage> archive() {
  return {
      dated("GENERAL", "03-14-93 09:26:52", "Anna Bakker", "Welcome",
            {"Welcome to the archive.", "\xC9\xCD\xCD\xCD\xBB", "\xBA BBS\xBA",
             "\xC8\xCD\xCD\xCD\xBC"}),
      dated("GENERAL", "03-15-93 10:00:00", "Bert Visser", "Re: Welcome",
            {"Thanks, \x1B[1;31mred\x1B[0m and \x1B[32mgreen\x1B[0m."}),
      dated("GENERAL", "01-02-94 08:00:00", "Anna Bakker", "New year",
            {"A new year of messages."}),
      dated("TECHNIX", "06-01-94 12:30:00", "Cees Smit", "Modem problems",
            {"My modem says " + std::string(kSearchWord) + " at 2400 baud."}),
      dated("TECHNIX", "06-02-94 13:00:00", "Anna Bakker", "Re: Modem problems",
            {"Try ATZ first.", "\xDA\xC4\xC4\xBF", "\xC0\xC4\xC4\xD9"}),
      dated("HUMOR", "12-24-95 18:00:00", "Bert Visser", "Jokes", {"Why did the modem..."}),
  };
}

// Every field a message can carry markup in, and texts that try to break
// out of their <pre>, run script or hide text with colours.
std::vector<OldMessage> hostile() {
  const std::string run = "window.pwned=true";
  OldMessage a = dated("<i>HOST", "05-05-95 05:05:05", "<script>" + run + "</script>",
                       "\"><img src=x onerror=" + run + ">",
                       {"</pre><script>" + run + "</script>", "<a href=\"javascript:" + run +
                        "\">click</a>", "\x1B[30;40mhidden\x1B[8m concealed\x1B[0m",
                        "\x1B]0;<script>" + run + "</script>\x07title"});
  a.rec.INFO[1].assign("' onmouseover='" + run);
  a.rec.NODE[0].assign("<svg>");
  OldMessage b = dated("<i>HOST", "05-06-95 05:05:05", "javascript:" + run,
                       "Re: \"><img src=x onerror=" + run + ">",
                       {"<iframe src=\"javascript:" + run + "\"></iframe>", "&lt;script&gt;"});
  return {a, b};
}

// Every file of the site with its bytes and modification time.
using Snapshot = std::map<std::string, std::pair<std::string, int64_t>>;

Snapshot snapshot(const std::string& site) {
  Snapshot s;
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    if (!e.is_regular_file()) continue;
    struct stat st;
    stat(e.path().c_str(), &st);
    s[fs::relative(e.path(), site).string()] = {
        read_file(e.path().string()), st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec};
  }
  return s;
}

class HtmlExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write_old_packet(dir_ / "ARCHIVE", archive());
    write_old_packet(dir_ / "HOSTILE", hostile());
  }

  Outcome export_html(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"export", "html"};
    all.insert(all.end(), args.begin(), args.end());
    return run(kPktdump, all);
  }

  std::string site_check(const std::string& site) {
    const Outcome o = run("/usr/bin/python3", {kWeb + "/site_check.py", site});
    EXPECT_EQ(o.status, 0) << o.out << o.err;
    return o.out;
  }

  TempDir dir_;
  std::string site_ = dir_ / "site";
};

TEST_F(HtmlExportTest, HostilePacketsGiveOnlyTheSitesOwnMarkup) {
  const Outcome o = export_html({site_, dir_ / "ARCHIVE", kSample, dir_ / "HOSTILE"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, "");
  site_check(site_);
  int conversation_pages = 0;  // the pages that show the first message
  for (const auto& [name, file] : snapshot(site_)) {
    if (!name.ends_with(".html")) continue;
    const std::string& page = file.first;
    for (std::string_view raw : {"<script>window", "<img", "<iframe", "<i>HOST", "<svg>",
                                 "\x1B", "href=\"javascript:"}) {
      EXPECT_EQ(page.find(raw), std::string::npos) << name << " holds " << raw;
    }
    if (page.find("&lt;/pre&gt;&lt;script&gt;window.pwned=true&lt;/script&gt;") !=
        std::string::npos) {
      ++conversation_pages;
      // The text stays readable as it was written, and colours that would
      // hide it are replaced.
      EXPECT_NE(page.find("&lt;a href=&quot;javascript:window.pwned=true&quot;&gt;click"),
                std::string::npos);
      EXPECT_NE(page.find("<span class=\"f7 b0\">hidden concealed</span>\ntitle"),
                std::string::npos);
      EXPECT_EQ(page.find("<title>window"), std::string::npos);
    }
  }
  EXPECT_EQ(conversation_pages, 1);  // its conversation; its address links there
}

TEST_F(HtmlExportTest, PagesShowConferencesConversationsAndMessages) {
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  const std::string out = site_check(site_);
  const std::string home = read_file(site_ + "/index.html");
  for (std::string_view part :
       {"<dt>Messages</dt><dd>6</dd>", "<dt>Conversations</dt><dd>4</dd>",
        "<dt>Conferences</dt><dd>3</dd>", ">GENERAL</a></td><td class=\"n\">3</td>",
        "<time datetime=\"1995-12-24T18:00:00\">", "<svg role=\"img\"", "Anna Bakker"}) {
    EXPECT_NE(home.find(part), std::string::npos) << part;
  }
  // The reply joins its conversation, under the subject without its prefix,
  // newest activity first in its conference.
  const std::string conference = read_file(site_ + "/" + (fs::path(home.substr(
      home.find("href=\"general-") + 6, 17 + 11)).parent_path().string()) + "/index.html");
  EXPECT_LT(conference.find(">New year<"), conference.find(">Welcome<"));
  EXPECT_NE(conference.find("<td>Anna Bakker, Bert Visser</td><td class=\"n\">2</td>"),
            std::string::npos)
      << conference;
}

// A conversation whose replies quote what they answer: Cees quotes Bert,
// who quotes Anna; Dirk, between them by date, quotes nothing and answers
// the first message.
OldMessage tree_message(std::string_view date, std::string_view from, std::string_view subject,
                        std::vector<std::string> lines) {
  return dated("GARDEN", date, from, subject, std::move(lines));
}
const OldMessage kAnna = tree_message("04-01-94 09:00:00", "Anna Bakker", "Trees",
                                      {"Oak trees grow slowly in the north."});
const OldMessage kBert =
    tree_message("04-02-94 09:00:00", "Bert Visser", "Re: Trees",
                 {" AB> Oak trees grow slowly in the north.", "Mine grew fast in the south."});
const OldMessage kDirk =
    tree_message("04-03-94 09:00:00", "Dirk Groen", "Re: Trees", {"What about birches?"});
const OldMessage kCees =
    tree_message("04-04-94 09:00:00", "Cees Smit", "Re: Trees",
                 {" BV> Mine grew fast in the south.", " BV>", " BV> ", "Which kind was it?"});

// A chain of replies ten deep, each quoting the one before under its
// author's initials: deeper than the page indents.
std::vector<OldMessage> chain() {
  static constexpr std::string_view kNames[] = {
      "Anna Bakker", "Bert Visser", "Cees Smit", "Dirk Groen", "Eva Jansen",
      "Frank Mol",   "Gerda Kok",   "Hans Vos",  "Ida Roos",   "Jan Wit"};
  std::vector<OldMessage> out;
  std::string quoted;
  for (size_t i = 0; i < std::size(kNames); ++i) {
    const std::string own = "This is " + std::string(kNames[i]) +
                            " writing about the long walk through the dunes, part " +
                            std::to_string(i + 1) + ".";
    std::vector<std::string> lines;
    if (i > 0) lines = {std::string(kNames[i - 1]) + " wrote:", quoted, ""};
    lines.push_back(own);
    std::string day = std::to_string(i + 1);
    if (day.size() < 2) day.insert(day.begin(), '0');
    out.push_back(tree_message("05-" + day + "-94 10:00:00", kNames[i],
                               i ? "Re: The walk" : "The walk", lines));
    const std::string_view name = kNames[i];
    quoted = std::string(" ") + name[0] + name[name.find(' ') + 1] + "> " + own;
  }
  return out;
}

// The articles of a conversation's page in the order shown, each as its
// author and the classes of its <article>.
std::string articles(const std::string& page) {
  std::string out;
  for (size_t at = page.find("<article class=\""); at != std::string::npos;
       at = page.find("<article class=\"", at + 1)) {
    const size_t classes = at + 16;
    const size_t name = page.find("\">", page.find("<a href=\"#", at)) + 2;
    out += page.substr(name, page.find(',', name) - name) + " (" +
           page.substr(classes, page.find('"', classes) - classes) + ") ";
  }
  return out;
}

// Replies stand under the message they answer, depth-first, each leading
// to that message, with what they quote folded; a reply exported before
// the message it quotes moves under it when that comes.
TEST_F(HtmlExportTest, RepliesNestUnderTheMessageTheyAnswer) {
  write_old_packet(dir_ / "EARLY", {kAnna, kCees});
  write_old_packet(dir_ / "LATE", {kBert, kDirk});
  ASSERT_EQ(export_html({site_, dir_ / "EARLY"}).status, 0);
  const auto page = [&] {
    for (const auto& e : fs::recursive_directory_iterator(site_)) {
      if (e.path().parent_path().filename() == "t" && e.path().extension() == ".html" &&
          e.path().parent_path().parent_path().filename().string().starts_with("garden-")) {
        return read_file(e.path().string());
      }
    }
    return std::string();
  };
  EXPECT_EQ(articles(page()), "Anna Bakker (message) Cees Smit (message reply d1) ");
  ASSERT_EQ(export_html({site_, dir_ / "LATE"}).status, 0);
  site_check(site_);
  const std::string text = page();
  EXPECT_EQ(articles(text),
            "Anna Bakker (message) Bert Visser (message reply d1) Cees Smit (message reply d2) "
            "Dirk Groen (message reply d1) ");
  const size_t cees = text.find(">Cees Smit, ");
  const size_t bert = text.rfind("<h2 id=\"", text.find(">Bert Visser, ")) + 8;
  const std::string bert_link = "<a href=\"#" + text.substr(bert, 32) + "\">Bert Visser</a>";
  EXPECT_NE(text.find("<p class=\"in-reply\">In reply to " + bert_link + "</p>", cees),
            std::string::npos)
      << text;
  // The quote's three lines, blank marks and all, fold into one.
  EXPECT_NE(text.find("<details class=\"quote\"><summary>3 quoted lines from " + bert_link +
                          "</summary><pre class=\"text\"> BV&gt; Mine grew fast",
                      cees),
            std::string::npos)
      << text;
  // Dirk quotes nothing: his text is one <pre>, as before.
  EXPECT_NE(text.find("<pre class=\"text\">What about birches?\n</pre>"), std::string::npos);

  // The same messages the other way round give the same messages in the
  // same places (the conversation's title is its first-added message's).
  const std::string other = dir_ / "other";
  ASSERT_EQ(export_html({other, dir_ / "LATE"}).status, 0);
  ASSERT_EQ(export_html({other, dir_ / "EARLY"}).status, 0);
  std::string again;
  for (const auto& e : fs::recursive_directory_iterator(other)) {
    if (e.path().parent_path().filename() == "t" && e.path().extension() == ".html" &&
        e.path().parent_path().parent_path().filename().string().starts_with("garden-")) {
      again = read_file(e.path().string());
    }
  }
  const auto messages = [](const std::string& page) {
    const size_t from = page.find("<article");
    return page.substr(from, page.find("<nav aria-label=\"Conversations\"") - from);
  };
  EXPECT_EQ(messages(again), messages(text));
}

TEST_F(HtmlExportTest, TheSamePacketsAgainChangeNoFile) {
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE", kSample}).status, 0);
  const Snapshot first = snapshot(site_);
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE", kSample}).status, 0);
  EXPECT_EQ(snapshot(site_), first);
}

// A month's page leads to the months before and after it that have
// messages; a month that comes between them later is linked from both.
TEST_F(HtmlExportTest, MonthPagesLeadToTheMonthsBeside) {
  write_old_packet(dir_ / "ENDS",
                   {dated("FARMING", "01-10-93 10:00:00", "Anna Bakker", "Sowing", {"Soon."}),
                    dated("FARMING", "03-10-93 10:00:00", "Bert Visser", "Rain", {"Wet."})});
  write_old_packet(dir_ / "MIDDLE",
                   {dated("FARMING", "02-10-93 10:00:00", "Cees Smit", "Frost", {"Cold."})});
  ASSERT_EQ(export_html({site_, dir_ / "ENDS"}).status, 0);
  std::string folder;
  for (const auto& e : fs::directory_iterator(site_)) {
    if (e.path().filename().string().starts_with("farming-")) folder = e.path().string();
  }
  ASSERT_FALSE(folder.empty());
  const auto links = [&](const char* month) {
    const std::string page = read_file(folder + "/" + month + ".html");
    const size_t nav = page.find("<nav aria-label=\"Months\"");
    return nav == std::string::npos ? std::string("no nav")
                                    : page.substr(nav, page.find("</nav>", nav) - nav);
  };
  EXPECT_NE(links("1993-01").find("rel=\"next\" href=\"1993-03.html\""), std::string::npos);
  EXPECT_EQ(links("1993-01").find("rel=\"prev\""), std::string::npos);
  EXPECT_NE(links("1993-03").find("rel=\"prev\" href=\"1993-01.html\""), std::string::npos);
  ASSERT_EQ(export_html({site_, dir_ / "MIDDLE"}).status, 0);
  EXPECT_NE(links("1993-01").find("rel=\"next\" href=\"1993-02.html\""), std::string::npos);
  EXPECT_NE(links("1993-02").find("rel=\"prev\" href=\"1993-01.html\""), std::string::npos);
  EXPECT_NE(links("1993-02").find("rel=\"next\" href=\"1993-03.html\""), std::string::npos);
  EXPECT_NE(links("1993-03").find("rel=\"prev\" href=\"1993-02.html\""), std::string::npos);
  site_check(site_);
}

// A second packet adds its messages; the pages it does not touch keep their
// bytes and times, and those it touches show both packets' messages.
TEST_F(HtmlExportTest, AnotherPacketRewritesOnlyThePagesItChanges) {
  write_old_packet(dir_ / "MORE",
                   {dated("TECHNIX", "06-03-94 09:00:00", "Dirk Groen", "Re: Modem problems",
                          {"Mine too."})});
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  const Snapshot before = snapshot(site_);
  ASSERT_EQ(export_html({site_, dir_ / "MORE"}).status, 0);
  const Snapshot after = snapshot(site_);
  site_check(site_);
  std::vector<std::string> changed;
  for (const auto& [name, file] : after) {
    if (name.ends_with(".html") && (!before.contains(name) || before.at(name) != file)) {
      changed.push_back(name);
    }
  }
  // Home, the conference's listing and by-date index, its month, the
  // conversation page, the new message's lasting address, and its new
  // author's page, initial and place in the list of initials.
  ASSERT_EQ(changed.size(), 9u) << ::testing::PrintToString(changed);
  for (const std::string& name : changed) {
    if (name.find("/t/") != std::string::npos) {
      EXPECT_NE(after.at(name).first.find("Mine too."), std::string::npos);
      EXPECT_NE(after.at(name).first.find(kSearchWord), std::string::npos);
    }
    EXPECT_TRUE(name == "index.html" || name.starts_with("technix-") || name.starts_with("m/") ||
                name == "authors/index.html" || name == "authors/by-d.html" ||
                name.starts_with("authors/dirkgroen-"))
        << name;
  }
}

// A site whose address pages held each message whole, before they sent on
// to the conversations, has every one written anew by its next export,
// though it adds nothing; the one after leaves them as they are.
TEST_F(HtmlExportTest, AddressPagesOfAnEarlierKindAreWrittenAnew) {
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  std::vector<std::string> addresses;
  for (const auto& e : fs::directory_iterator(site_ + "/m")) {
    if (e.is_directory()) continue;  // the texts as stored
    addresses.push_back(e.path().string());
    write_file(addresses.back(), "<article>a whole message</article>");
  }
  ASSERT_FALSE(addresses.empty());
  fs::remove(site_ + "/address.js");
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  for (const std::string& page : addresses) {
    EXPECT_NE(read_file(page).find("<li id=\""), std::string::npos) << page;
  }
  site_check(site_);
  const Snapshot before = snapshot(site_);
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  const Snapshot after = snapshot(site_);
  for (const std::string& page : addresses) {
    const std::string name = fs::relative(page, site_).string();
    EXPECT_EQ(after.at(name), before.at(name)) << name;
  }
}

// Pages are written side by side, and their marks cleared only once all
// are on the disk: a page that cannot be written stops the export, and the
// next export writes it, leaving the site as one export of both packets
// would have.
TEST_F(HtmlExportTest, APageThatCannotBeWrittenIsWrittenByTheNextExport) {
  write_old_packet(dir_ / "MORE",
                   {dated("TECHNIX", "06-03-94 09:00:00", "Dirk Groen", "Re: Modem problems",
                          {"Mine too."})});
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  std::string page;
  for (const auto& [name, file] : snapshot(site_)) {
    if (name.find("/t/") != std::string::npos && file.first.find(kSearchWord) != std::string::npos) {
      page = site_ + "/" + name;
    }
  }
  ASSERT_FALSE(page.empty());
  // A directory with a file in it, where the page is renamed to.
  fs::remove(page);
  fs::create_directories(page + "/in-the-way");

  Outcome o = export_html({site_, dir_ / "MORE"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find(page), std::string::npos) << o.err;
  fs::remove_all(page);
  o = export_html({site_, dir_ / "MORE"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(read_file(page).find("Mine too."), std::string::npos);

  const std::string fresh = dir_ / "fresh";
  ASSERT_EQ(export_html({fresh, dir_ / "ARCHIVE"}).status, 0);
  ASSERT_EQ(export_html({fresh, dir_ / "MORE"}).status, 0);
  const auto pages = [](const Snapshot& s) {
    std::map<std::string, std::string> bytes;
    for (const auto& [name, file] : s) {
      if (!name.starts_with("pktdump-site.")) bytes[name] = file.first;
    }
    return bytes;
  };
  EXPECT_EQ(pages(snapshot(site_)), pages(snapshot(fresh)));
}

// The pages' files, without the index and its lock.
// The files a visitor is shown; not the search index, whose files follow
// the exports that made it (what it holds is compared on its own).
std::map<std::string, std::string> pages(const Snapshot& s) {
  std::map<std::string, std::string> bytes;
  for (const auto& [name, file] : s) {
    if (!name.starts_with("pktdump-site.") && !name.starts_with("search/")) {
      bytes[name] = file.first;
    }
  }
  return bytes;
}

// The folders of the site's conferences.
std::vector<std::string> folders(const std::string& site) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(site)) {
    const auto name = e.path().filename();
    if (e.is_directory() && name != "m" && name != "search" && name != "authors") {
      names.push_back(e.path().filename());
    }
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The index as it was before it held the archive's tables: the site's
// tables alone, its messages' table named messages, and its conversations'
// index without authors and names.
constexpr const char* kSiteTablesAlone =
    "DROP TABLE messages; DROP TABLE messages_fts; DROP TABLE packets; DROP TABLE index_state; "
    "DROP TABLE reply_prints; DROP INDEX messages_by_conversation; "
    "CREATE INDEX messages_by_conversation ON site_messages(conversation, date, id); "
    "ALTER TABLE site_messages RENAME TO messages; ";

// A site whose index holds the site's tables alone, of version 1 (each
// text in its message's row) or 3, or the archive's of version 3 (without
// the messages' parents), is upgraded in place by the next export into
// it: it grows as a site made by this version does, its conferences keep
// their folders, and search finds the messages it held.
TEST_F(HtmlExportTest, AnIndexOfAnEarlierVersionIsUpgradedInPlace) {
  write_old_packet(dir_ / "MORE",
                   {dated("TECHNIX", "06-03-94 09:00:00", "Dirk Groen", "Re: Modem problems",
                          {"Mine too."})});
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  const std::vector<std::string> had = folders(site_);
  ASSERT_EQ(export_html({site_, dir_ / "MORE"}).status, 0);
  const Snapshot made = snapshot(site_);
  const struct {
    std::string version;
    std::string down;
  } cases[] = {
      {"1", std::string(kSiteTablesAlone) +
              "ALTER TABLE messages ADD COLUMN text BLOB NOT NULL DEFAULT x'';"
              "UPDATE messages SET text = (SELECT text FROM texts t "
              "WHERE t.id = messages.id); DROP TABLE texts; "
              "DROP TABLE conference_names; DROP INDEX messages_by_author; "
              "ALTER TABLE messages DROP COLUMN author; PRAGMA user_version = 1;"},
      {"3", std::string(kSiteTablesAlone) + "PRAGMA user_version = 3;"},
      {"3-archive", "ALTER TABLE messages DROP COLUMN parent; DROP TABLE reply_prints; "
                    "PRAGMA user_version = 3;"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    const std::string old_site = dir_ / ("old" + c.version);
    ASSERT_EQ(export_html({old_site, dir_ / "ARCHIVE"}).status, 0);
    const Outcome down = run("/usr/bin/sqlite3", {old_site + "/pktdump-site.sqlite", c.down});
    ASSERT_EQ(down.status, 0) << down.err;
    ASSERT_EQ(export_html({old_site, dir_ / "MORE"}).status, 0);
    EXPECT_EQ(folders(old_site), had);
    const Snapshot upgraded = snapshot(old_site);
    ASSERT_EQ(upgraded.size(), made.size());
    // The old index kept no message keys: its messages' downloads have
    // X-Packet-Key: 0x00000000, and are otherwise the same.
    const auto keyless = [](const std::string& path, const std::string& bytes) {
      if (!path.ends_with(".mbox.gz")) return bytes;
      std::string mbox = run("/usr/bin/env", {"gzip", "-dc", path}).out;
      for (size_t at = 0; (at = mbox.find("X-Packet-Key: 0x", at)) != std::string::npos;) {
        mbox.replace(at + 16, 8, "00000000");
        at += 24;
      }
      return mbox;
    };
    for (const auto& [name, file] : made) {
      if (name.starts_with("pktdump-site.")) continue;
      ASSERT_TRUE(upgraded.contains(name)) << name;
      EXPECT_EQ(keyless(old_site + "/" + name, upgraded.at(name).first),
                keyless(site_ + "/" + name, file.first))
          << name;
    }
    const Outcome version =
        run("/usr/bin/sqlite3", {old_site + "/pktdump-site.sqlite",
                                 "PRAGMA user_version; SELECT count(*) FROM texts;"
                                 "SELECT count(*) FROM messages;"
                                 "INSERT INTO messages_fts(messages_fts) "
                                 "VALUES('integrity-check');"
                                 "SELECT sql LIKE '%author, from_name)' FROM sqlite_master "
                                 "WHERE name = 'messages_by_conversation';"});
    EXPECT_EQ(version.out, "4\n7\n7\n1\n") << version.err;
    // The messages the old index held are found, in the packet they are
    // recorded with (one packet for them all, where it held the site's
    // tables alone); those of the export that upgraded it in theirs.
    const Outcome found = run(kPktdump, {"search", old_site, std::string(kSearchWord)});
    EXPECT_EQ(found.status, 0) << found.err;
    const std::string packet = c.version == "3-archive" ? dir_ / "ARCHIVE" : "(earlier export)";
    EXPECT_NE(found.out.find(packet), std::string::npos) << found.out;
    EXPECT_NE(found.out.find("Modem problems"), std::string::npos) << found.out;
    const Outcome mine = run(kPktdump, {"search", old_site, "Mine"});
    EXPECT_NE(mine.out.find(dir_ / "MORE"), std::string::npos) << mine.out;
  }
}

// search and stats read a site's index (given by its folder or its path)
// as they read the archive of export sqlite of the same packets.
TEST_F(HtmlExportTest, SearchAndStatsReadASiteAsAnArchive) {
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE", kSample}).status, 0);
  const std::string db = dir_ / "archive.db";
  ASSERT_EQ(run(kPktdump, {"export", "sqlite", db, dir_ / "ARCHIVE", kSample}).status, 0);
  const std::vector<std::vector<std::string>> asks = {
      {"search", "modem"},
      {"--json", "search", "from:anna"},
      {"--sort", "date", "search", "welcome OR year"},
      {"search", "nothingmatchesthis"},
      {"stats"},
      {"--json", "stats"},
  };
  for (const auto& ask : asks) {
    SCOPED_TRACE(ask.back());
    auto with = [&](const std::string& at) {
      std::vector<std::string> args = ask;
      const auto command = std::find_if(args.begin(), args.end(), [](const std::string& a) {
        return a == "search" || a == "stats";
      });
      args.insert(command + 1, at);
      return run(kPktdump, args);
    };
    const Outcome archive = with(db);
    for (const std::string& at : {site_, site_ + "/pktdump-site.sqlite"}) {
      const Outcome site = with(at);
      EXPECT_EQ(site.status, archive.status) << site.err;
      EXPECT_EQ(site.out, archive.out);
      EXPECT_EQ(site.err, archive.err);
    }
  }
  // An archive's writer leaves a site's index to export html.
  const Outcome o = run(kPktdump, {"export", "sqlite", site_ + "/pktdump-site.sqlite", kSample});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("the index of a website"), std::string::npos) << o.err;
}


// Names that fold alike are one conference, shown by the spelling most of
// its messages use (blanks at either end aside), ties to the one first in
// bytes: whether they come in one packet or in two exports, in either
// order, the pages are the same. Authors are counted the same way.
TEST_F(HtmlExportTest, NamesThatFoldAlikeAreOneConference) {
  // In code page 437: "MÜNCHEN" (0x9A) and "München" (0x81).
  write_old_packet(dir_ / "ONE",
                   {dated("GENERAL", "03-14-93 09:26:52", "Anna Bakker", "Hello", {"One."}),
                    dated("general ", "03-15-93 09:26:52", "Bert Visser", "Re: Hello", {"Two."}),
                    dated("M\x9A" "NCHEN", "04-01-93 10:00:00", "Cees Smit", "Bier", {"Prost."})});
  write_old_packet(dir_ / "TWO",
                   {dated(" General", "03-16-93 09:26:52", "CEES  SMIT", "RE: hello", {"Three."}),
                    dated("GENERAL", "03-17-93 09:26:52", "Anna Bakker", "Other", {"Four."}),
                    dated("M\x81nchen", "04-02-93 10:00:00", "Anna Bakker", "Re: Bier", {"Ja."})});
  const std::string both = dir_ / "both", reversed = dir_ / "reversed";
  ASSERT_EQ(export_html({site_, dir_ / "ONE", dir_ / "TWO"}).status, 0);
  Outcome o = export_html({both, dir_ / "ONE"});
  ASSERT_EQ(o.status, 0) << o.err;
  o = export_html({both, dir_ / "TWO"});
  ASSERT_EQ(o.status, 0) << o.err;
  ASSERT_EQ(export_html({reversed, dir_ / "TWO"}).status, 0);
  ASSERT_EQ(export_html({reversed, dir_ / "ONE"}).status, 0);
  site_check(site_);
  site_check(both);
  EXPECT_EQ(pages(snapshot(both)), pages(snapshot(site_)));
  // In the other order a conversation is named by its other first
  // message; the conferences are the same.
  EXPECT_EQ(folders(reversed), folders(site_));
  EXPECT_EQ(read_file(reversed + "/index.html"), read_file(site_ + "/index.html"));

  const std::string home = read_file(site_ + "/index.html");
  // "Cees Smit" and "CEES  SMIT", once each: the first in bytes.
  EXPECT_EQ(home.find("Cees Smit"), std::string::npos);
  for (std::string_view part : {"<dt>Conferences</dt><dd>2</dd>", "<dt>Authors</dt><dd>3</dd>",
                                ">CEES  SMIT<",
                                ">GENERAL</a></td><td class=\"n\">4</td><td class=\"n\">2</td>",
                                ">M\xC3\xBCnchen</a></td><td class=\"n\">2</td>"}) {
    EXPECT_NE(home.find(part), std::string::npos) << part << "\n" << home;
  }
  EXPECT_EQ(folders(site_).size(), 2u) << ::testing::PrintToString(folders(site_));
}

// A conference of no name (empty, or blanks alone) has a name to be shown
// by and a folder of its own.
TEST_F(HtmlExportTest, MessagesOfNoConferenceHaveOne) {
  write_old_packet(dir_ / "NONE",
                   {dated("", "03-14-93 09:26:52", "Anna Bakker", "Hello", {"One."}),
                    dated("   ", "03-15-93 09:26:52", "Bert Visser", "Re: Hello", {"Two."}),
                    dated("GENERAL", "03-16-93 09:26:52", "Cees Smit", "Hello", {"Three."})});
  const Outcome o = export_html({site_, dir_ / "NONE"});
  ASSERT_EQ(o.status, 0) << o.err;
  site_check(site_);
  const std::string home = read_file(site_ + "/index.html");
  EXPECT_NE(home.find(">(no conference)</a></td><td class=\"n\">2</td><td class=\"n\">1</td>"),
            std::string::npos)
      << home;
  EXPECT_EQ(folders(site_).size(), 2u) << ::testing::PrintToString(folders(site_));
}

// Two names whose folders' hashes are the same (found by trying names
// until two met): the second conference gets a folder of its own, and
// keeps it in later exports.
TEST_F(HtmlExportTest, FoldersOfCollidingHashesStayApart) {
  // Both give the folder z-f6d5fc28.
  constexpr std::string_view kFirst = "Z!!=$_#", kSecond = "Z!#@^$;";
  write_old_packet(dir_ / "ONE",
                   {dated(kFirst, "03-14-93 09:26:52", "Anna Bakker", "Hello", {"One."}),
                    dated(kSecond, "03-15-93 09:26:52", "Bert Visser", "Hello", {"Two."})});
  write_old_packet(dir_ / "TWO",
                   {dated(kSecond, "03-16-93 09:26:52", "Cees Smit", "Re: Hello", {"Three."})});
  Outcome o = export_html({site_, dir_ / "ONE"});
  ASSERT_EQ(o.status, 0) << o.err;
  o = export_html({site_, dir_ / "TWO"});
  ASSERT_EQ(o.status, 0) << o.err;
  site_check(site_);
  EXPECT_EQ(folders(site_), (std::vector<std::string>{"z-f6d5fc28", "z-f6d5fc28-2"}));
  const std::string second = read_file(site_ + "/z-f6d5fc28-2/index.html");
  EXPECT_NE(second.find("<h1>" + std::string(kSecond)), std::string::npos) << second;
  EXPECT_NE(second.find("<td class=\"n\">2</td>"), std::string::npos) << second;
}

// Messages the pages cannot place (here: their conversations gone from the
// index) are said, and placed again: the pages come out as before.
TEST_F(HtmlExportTest, MessagesWithoutTheirConversationArePlacedAgain) {
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  const auto made = pages(snapshot(site_));
  const Outcome cut = run("/usr/bin/sqlite3", {site_ + "/pktdump-site.sqlite",
                                               "DELETE FROM conversations WHERE rowid % 2 = 0"});
  ASSERT_EQ(cut.status, 0) << cut.err;
  Outcome o = export_html({site_, dir_ / "ARCHIVE"});
  ASSERT_EQ(o.status, 0) << o.err;
  EXPECT_NE(o.err.find("pktdump: " + site_ + "/pktdump-site.sqlite: messages the pages "
                       "cannot place (in no conference or conversation of the index)"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(pages(snapshot(site_)), made);
  o = export_html({site_, dir_ / "ARCHIVE"});
  EXPECT_EQ(o.err.find("cannot place"), std::string::npos) << o.err;
}

// A site of version 2 grouped conferences by ASCII letters alone, blanks
// kept: " general" and "GENERAL" were two conferences, one without its
// conversation, and each export into the site crashed. The upgrade makes
// them one, in a folder the site had, and the pages whole.
TEST_F(HtmlExportTest, AnIndexOfVersionTwoIsMendedByTheUpgrade) {
  write_old_packet(dir_ / "ONE",
                   {dated("GENERAL", "03-14-93 09:26:52", "Anna Bakker", "Hello", {"One."}),
                    dated(" general", "03-15-93 09:26:52", "Bert Visser", "Re: Hello", {"Two."})});
  write_old_packet(dir_ / "TWO",
                   {dated("GENERAL", "03-16-93 09:26:52", "Cees Smit", "Re: Hello", {"Three."})});
  ASSERT_EQ(export_html({site_, dir_ / "ONE"}).status, 0);
  const std::vector<std::string> had = folders(site_);
  ASSERT_EQ(had.size(), 1u);
  // The index as version 2 left it: the second message in a conference of
  // its own (folder general-, 8 digits of the SHA-256 of " general"),
  // which has no conversation.
  const Outcome down = run(
      "/usr/bin/sqlite3",
      {site_ + "/pktdump-site.sqlite",
       std::string(kSiteTablesAlone) +
       "DROP TABLE conference_names; DROP INDEX messages_by_author; "
       "ALTER TABLE messages DROP COLUMN author; "
       "UPDATE messages SET conference = CAST(' general' AS BLOB) WHERE from_name = "
       "CAST('Bert Visser' AS BLOB); "
       "INSERT INTO conferences VALUES (CAST(' general' AS BLOB), CAST(' general' AS BLOB), "
       "'general-ce3b35f5', 0); PRAGMA user_version = 2;"});
  ASSERT_EQ(down.status, 0) << down.err;
  const Outcome o = export_html({site_, dir_ / "TWO"});
  ASSERT_EQ(o.status, 0) << o.err;
  site_check(site_);
  const Outcome version = run("/usr/bin/sqlite3", {site_ + "/pktdump-site.sqlite",
                                                   "PRAGMA user_version; "
                                                   "SELECT name, folder FROM conferences;"});
  EXPECT_EQ(version.out, "4\nGENERAL|" + had[0] + "\n") << version.err;
  const std::string home = read_file(site_ + "/index.html");
  EXPECT_NE(home.find(">GENERAL</a></td><td class=\"n\">3</td><td class=\"n\">1</td>"),
            std::string::npos)
      << home;
}

// A folder that holds other files and no index is refused, and left as it
// was; one holding the lock alone is taken.
TEST_F(HtmlExportTest, AFolderThatIsNoSiteIsRefused) {
  fs::create_directories(site_ + "/photos");
  write_file(site_ + "/notes.txt", "mine");
  Outcome o = export_html({site_, dir_ / "ARCHIVE"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err, "pktdump: " + site_ + ": not a website of pktdump's (it holds other files, "
                   "and no pktdump-site.sqlite): export html writes into a new or empty folder, "
                   "or a site it wrote\n");
  EXPECT_EQ(folders(site_), std::vector<std::string>{"photos"});
  EXPECT_EQ(snapshot(site_).size(), 1u);

  const std::string locked = dir_ / "locked";
  fs::create_directories(locked);
  write_file(locked + "/pktdump-site.lock", "");
  o = export_html({locked, dir_ / "ARCHIVE"});
  EXPECT_EQ(o.status, 0) << o.err;
}

// No page or folder of the site is written through a symbolic link: a
// folder that is one is refused, named; a page that is one is replaced by
// a file of its own. What the links lead to stays as it was.
TEST_F(HtmlExportTest, SymbolicLinksAreNeverWrittenThrough) {
  write_old_packet(dir_ / "MORE",
                   {dated("TECHNIX", "06-03-94 09:00:00", "Dirk Groen", "Re: Modem problems",
                          {"Mine too."})});
  const std::string elsewhere = dir_ / "elsewhere", outside = dir_ / "outside.html";
  fs::create_directories(elsewhere);
  write_file(outside, "mine");
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  fs::remove(site_ + "/index.html");
  fs::create_symlink(outside, site_ + "/index.html");
  ASSERT_EQ(export_html({site_, dir_ / "MORE"}).status, 0);
  EXPECT_FALSE(fs::is_symlink(site_ + "/index.html"));
  EXPECT_NE(read_file(site_ + "/index.html").find("<dt>Messages</dt><dd>7</dd>"),
            std::string::npos);
  EXPECT_EQ(read_file(outside), "mine");

  const std::string other = dir_ / "other";
  ASSERT_EQ(export_html({other, dir_ / "ARCHIVE"}).status, 0);
  fs::remove_all(other + "/m");
  fs::create_directory_symlink(elsewhere, other + "/m");
  const Outcome o = export_html({other, dir_ / "MORE"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("pktdump: " + other + "/m: a symbolic link where a folder of the site "
                       "goes"),
            std::string::npos)
      << o.err;
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The site's search index as its readers see it: each term's messages over
// every generation, the records, and the messages and years it counts; not
// how the postings are cut into files and generations.
struct SearchContents {
  std::map<std::string, std::vector<uint64_t>> terms;
  std::map<std::string, std::string> records;
  std::string docs, years;
  bool operator==(const SearchContents&) const = default;
};

SearchContents search_contents(const std::string& site) {
  SearchContents c;
  const std::string meta = read_file(site + "/search/meta.json");
  auto value = [&](std::string_view key, char end) {
    const size_t at = meta.find(key);
    EXPECT_NE(at, std::string::npos) << meta;
    return at == std::string::npos ? "" : meta.substr(at, meta.find(end, at) - at);
  };
  c.docs = value("\"docs\":", ',');
  c.years = value("\"years\":", ']');
  for (const auto& e : fs::directory_iterator(site + "/search/r")) {
    c.records[e.path().filename()] = read_file(e.path());
  }
  for (const auto& e : fs::directory_iterator(site + "/search/t")) {
    std::istringstream lines(read_file(e.path()));
    for (std::string line; std::getline(lines, line);) {
      const size_t tab = line.rfind('\t');
      std::vector<uint64_t>& ids = c.terms[line.substr(0, tab)];
      // Base-32 differences, a digit of the second half of kDigits
      // leading on to the next.
      const std::string_view kDigits =
          "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_";
      uint64_t id = 0, n = 0;
      for (char c : line.substr(tab + 1)) {
        const size_t d = kDigits.find(c);
        EXPECT_NE(d, std::string_view::npos) << line;
        n = n * 32 + d % 32;
        if (d < 32) {
          ids.push_back(id += n);
          n = 0;
        }
      }
    }
  }
  for (auto& [term, ids] : c.terms) std::sort(ids.begin(), ids.end());
  return c;
}

// However the messages came, in one export, in two, or into a site whose
// search index went missing (as one from before it had a search), the
// search index holds each once, numbered in the order the site took them.
TEST_F(HtmlExportTest, TheSearchIndexIsTheSameHoweverTheExportsCame) {
  const std::string one = dir_ / "one", two = dir_ / "two", lost = dir_ / "lost",
                    again = dir_ / "again";
  ASSERT_EQ(export_html({one, dir_ / "ARCHIVE", dir_ / "HOSTILE"}).status, 0);
  for (const std::string& site : {two, lost}) {
    ASSERT_EQ(export_html({site, dir_ / "ARCHIVE"}).status, 0);
    if (site == lost) fs::remove_all(site + "/search");
    ASSERT_EQ(export_html({site, dir_ / "HOSTILE"}).status, 0);
  }
  ASSERT_EQ(export_html({again, dir_ / "ARCHIVE", dir_ / "HOSTILE"}).status, 0);
  fs::remove_all(again + "/search");
  const Outcome nothing_new = export_html({again, dir_ / "ARCHIVE", dir_ / "HOSTILE"});
  ASSERT_EQ(nothing_new.status, 0) << nothing_new.err;

  const SearchContents expected = search_contents(one);
  EXPECT_EQ(expected.docs, "\"docs\":8");
  EXPECT_EQ(expected.years, "\"years\":[\"1993\",\"1994\",\"1995\"");
  for (const std::string& site : {two, lost, again}) {
    EXPECT_TRUE(search_contents(site) == expected) << site;
  }
  // The word of one message leads to it; the texts are read as the pages
  // show them, in UTF-8 and without their colour codes.
  const std::vector<uint64_t>& found = expected.terms.at("a\t" + std::string(kSearchWord));
  ASSERT_EQ(found, std::vector<uint64_t>{3});
  EXPECT_NE(expected.records.at("0.json").find("Modem problems"), std::string::npos);
  std::string all;
  for (const auto& [name, text] : expected.records) all += text;
  EXPECT_NE(all.find("\u2554\u2550\u2550\u2550\u2557"), std::string::npos);
  EXPECT_EQ(all.find("\x1B"), std::string::npos);
}

// The text between `open` and the next `close` of `page`, from `from` on;
// "(none)" where there is no `open`.
std::string between(const std::string& page, std::string_view open, std::string_view close,
                    size_t from = 0) {
  const size_t at = page.find(open, from);
  if (at == std::string::npos) return "(none)";
  const size_t begin = at + open.size();
  return page.substr(begin, page.find(close, begin) - begin);
}

// The site's pages whose text holds `part`, by their names in the site.
std::vector<std::string> pages_holding(const std::string& site, std::string_view part) {
  std::vector<std::string> names;
  for (const auto& [name, page] : pages(snapshot(site))) {
    if (name.ends_with(".html") && page.find(part) != std::string::npos) names.push_back(name);
  }
  return names;
}

// Names and subjects of blanks alone (spaces, or 255, which DOS shows as a
// blank) are shown by words of the site's own, so that every page has a
// title and a heading and no link is empty. A lasting address's page is
// titled by what it holds, and its messages carry the subject and author
// that its script titles it by when it is opened at one of them.
TEST_F(HtmlExportTest, EveryPageIsTitledByWhatItShows) {
  write_old_packet(dir_ / "BLANK",
                   {dated("\xFF\xFF", "03-14-93 09:26:52", "   ", "", {"Nobody."}),
                    dated("GENERAL", "03-15-93 10:00:00", "\xFF", "\xFF \xFF", {"Blank."}),
                    dated("GENERAL", "13-45-93 99:00:00", "Dirk Groen", "Undated", {"When?"})});
  const Outcome o = export_html({site_, dir_ / "ARCHIVE", dir_ / "BLANK"});
  ASSERT_EQ(o.status, 0) << o.err;
  site_check(site_);
  for (const auto& [name, page] : pages(snapshot(site_))) {
    if (!name.ends_with(".html")) continue;
    for (const auto& [open, close] : {std::pair{"<title>", "</title>"}, {"<h1>", "</h1>"}}) {
      const std::string words = between(page, open, close);
      EXPECT_NE(words.find_first_not_of(" \xC2\xA0"), std::string::npos) << name << " " << open;
    }
    EXPECT_EQ(page.find("\"></a>"), std::string::npos) << name << " has an empty link";
  }
  EXPECT_NE(read_file(site_ + "/index.html").find(">(no conference)</a>"), std::string::npos);
  // "   " and 255 are one author of no name.
  EXPECT_NE(read_file(site_ + "/authors/by-other.html")
                .find(">(no name)</a></td><td class=\"n\">2</td>"),
            std::string::npos);
  EXPECT_EQ(pages_holding(site_, "<title>(no subject)</title>").size(), 2u);

  // Each message's lasting address names it by subject and author, shown
  // even when blank, and the page says what it holds.
  const struct {
    std::string_view subject, author, span;
  } cases[] = {
      {"Modem problems", "Cees Smit", "1994-06"},
      {"(no subject)", "(no name)", "1993-03"},
      {"Undated", "Dirk Groen", "undated"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subject);
    std::vector<std::string> found;
    const std::string entry = "\">" + std::string(c.subject) + "</a>, " + std::string(c.author) + ", ";
    for (const std::string& name : pages_holding(site_, entry)) {
      if (name.starts_with("m/")) found.push_back(name);
    }
    // Two messages have neither subject nor name.
    ASSERT_EQ(found.size(), c.author == "(no name)" ? 2u : 1u);
    for (const std::string& name : found) {
      const std::string page = read_file(site_ + "/" + name);
      const std::string title = between(page, "<title>", "</title>");
      // The messages of these few packets have an address page each.
      EXPECT_EQ(title, "1 message, " + std::string(c.span));
      EXPECT_EQ(between(page, "<h1>", "</h1>"), title);
      EXPECT_NE(page.find("<script src=\"../address.js\"></script>"), std::string::npos);
    }
  }
  EXPECT_TRUE(exists(site_ + "/address.js"));
}

// The subjects of the conversation pages of `folder`, each with its own
// file's stem and those of the conversations its page leads to before and
// after it ("" for none).
struct Neighbours {
  std::string hash, before, after;
};
std::map<std::string, Neighbours> conversation_links(const std::string& folder) {
  std::map<std::string, Neighbours> out;
  for (const auto& e : fs::directory_iterator(folder + "/t")) {
    const std::string page = read_file(e.path().string());
    const std::string nav = between(page, "<nav aria-label=\"Conversations\"", "</nav>");
    const auto link = [&](std::string_view rel) {
      const std::string href = between(nav, "rel=\"" + std::string(rel) + "\" href=\"", ".html");
      return href == "(none)" ? std::string() : href;
    };
    out[between(page, "<h1>", "</h1>")] = {e.path().stem().string(), link("prev"), link("next")};
  }
  return out;
}

// A conversation's page leads to the conversations of its conference begun
// just before and after it, by first date and, on the same date, by hash:
// not by activity, so a late reply moves nothing. One begun between two
// later has both pages written again to lead to it.
TEST_F(HtmlExportTest, ConversationsLeadToThoseBegunBeforeAndAfter) {
  write_old_packet(dir_ / "ENDS",
                   {dated("FARMING", "01-10-93 10:00:00", "Anna Bakker", "Sowing", {"Soon."}),
                    dated("FARMING", "03-10-93 10:00:00", "Bert Visser", "Rain", {"Wet."}),
                    dated("FARMING", "03-10-93 10:00:00", "Cees Smit", "Hail", {"Ice."})});
  write_old_packet(dir_ / "MIDDLE",
                   {dated("FARMING", "02-10-93 10:00:00", "Cees Smit", "Frost", {"Cold."}),
                    dated("FARMING", "12-01-93 10:00:00", "Dirk Groen", "Re: Sowing", {"Late."})});
  ASSERT_EQ(export_html({site_, dir_ / "ENDS"}).status, 0);
  ASSERT_EQ(folders(site_).size(), 1u);
  const std::string folder = site_ + "/" + folders(site_)[0];
  // The chain from the first conversation on, each page's "before" the
  // one it came from.
  const auto chain = [&]() {
    const std::map<std::string, Neighbours> links = conversation_links(folder);
    std::map<std::string, std::string> subject_of;
    for (const auto& [subject, n] : links) subject_of[n.hash] = subject;
    std::vector<std::string> order;
    std::string at = links.at("Sowing").hash, before;
    EXPECT_EQ(links.at("Sowing").before, "");
    while (!at.empty() && order.size() <= links.size()) {
      const std::string& subject = subject_of.at(at);
      EXPECT_EQ(links.at(subject).before, before) << subject;
      order.push_back(subject);
      before = at;
      at = links.at(subject).after;
    }
    return order;
  };
  const auto links = conversation_links(folder);
  // Rain and Hail begin at the same moment: the hash decides.
  const bool rain_first = links.at("Rain").hash < links.at("Hail").hash;
  const std::vector<std::string> tie =
      rain_first ? std::vector<std::string>{"Rain", "Hail"} : std::vector<std::string>{"Hail", "Rain"};
  EXPECT_EQ(chain(), (std::vector<std::string>{"Sowing", tie[0], tie[1]}));
  const Snapshot before = snapshot(site_);
  ASSERT_EQ(export_html({site_, dir_ / "MIDDLE"}).status, 0);
  site_check(site_);
  EXPECT_EQ(chain(), (std::vector<std::string>{"Sowing", "Frost", tie[0], tie[1]}));
  // The neighbours' subjects are named; the last of the tie is left as it
  // was, its neighbours the same.
  const std::string first_of_tie =
      read_file(folder + "/t/" + conversation_links(folder).at(tie[0]).hash + ".html");
  EXPECT_NE(first_of_tie.find(">Begun before: Frost</a>"), std::string::npos);
  const std::string last = "t/" + conversation_links(folder).at(tie[1]).hash + ".html";
  const std::string name = fs::path(folder).filename().string() + "/" + last;
  EXPECT_EQ(snapshot(site_).at(name), before.at(name));
}

// Authors are listed by the initials of their folded names, a thousand to
// a page, and each has pages of their messages newest first, five hundred
// to a page, shown by the spelling most of their messages use. The front
// page leads to them; their files' names are safe in a URL.
TEST_F(HtmlExportTest, AuthorsHaveAnIndexAndPagesOfTheirOwn) {
  std::vector<OldMessage> crowd;
  char buf[64];
  for (int i = 0; i < 1001; ++i) {
    std::snprintf(buf, sizeof buf, "Xavier %04d", i);
    crowd.push_back(dated("CROWD", "02-01-94 10:00:00", buf, "Roll call", {"Here."}));
  }
  for (int i = 0; i < 500; ++i) {
    char date[32], subject[32];
    std::snprintf(date, sizeof date, "01-01-94 %02d:%02d:00", i / 60, i % 60);
    std::snprintf(subject, sizeof subject, "Count %d", i);
    crowd.push_back(dated("CROWD", date, "XAVIER 0000", subject, {"Counted."}));
  }
  write_old_packet(dir_ / "CROWD", std::move(crowd));
  const Outcome o = export_html({site_, dir_ / "ARCHIVE", dir_ / "CROWD", dir_ / "HOSTILE"});
  ASSERT_EQ(o.status, 0) << o.err;
  site_check(site_);
  EXPECT_NE(read_file(site_ + "/index.html").find("<a href=\"authors/index.html\">"),
            std::string::npos);
  const std::string index = read_file(site_ + "/authors/index.html");
  for (std::string_view part : {"1006 authors", ">X</a> (1001)", ">A</a> (1)", ">Other</a> (1)"}) {
    EXPECT_NE(index.find(part), std::string::npos) << part << "\n" << index;
  }
  const std::string x1 = read_file(site_ + "/authors/by-x.html");
  const std::string x2 = read_file(site_ + "/authors/by-x-2.html");
  const auto rows = [](const std::string& page) {
    int n = 0;
    for (size_t at = page.find("<tr><td>"); at != std::string::npos;
         at = page.find("<tr><td>", at + 1)) {
      ++n;
    }
    return n;
  };
  EXPECT_EQ(rows(x1), 1000);
  EXPECT_EQ(rows(x2), 1);
  EXPECT_NE(x2.find(">Xavier 1000</a>"), std::string::npos);
  // 500 of its messages spell it so, one the other way.
  const std::string file = between(x1, "<tbody>\n<tr><td><a href=\"", ".html");
  EXPECT_NE(x1.find(">XAVIER 0000</a></td><td class=\"n\">501</td>"), std::string::npos);
  const std::string p1 = read_file(site_ + "/authors/" + file + ".html");
  const std::string p2 = read_file(site_ + "/authors/" + file + "-p2.html");
  EXPECT_EQ(rows(p1), 500);
  EXPECT_EQ(rows(p2), 1);
  EXPECT_EQ(between(p1, "<title>", "</title>"), "Messages by XAVIER 0000");
  EXPECT_EQ(between(p2, "<title>", "</title>"), "Messages by XAVIER 0000, page 2");
  // Newest first, the oldest alone on the second page, each leading to its
  // lasting address and its conference.
  const std::string first_row = between(p1, "<tbody>\n", "</tr>");
  EXPECT_NE(first_row.find(">Roll call</a>"), std::string::npos) << first_row;
  EXPECT_NE(first_row.find("href=\"../m/"), std::string::npos) << first_row;
  EXPECT_LT(p1.find(">Count 499<"), p1.find(">Count 1<"));
  EXPECT_NE(between(p2, "<tbody>\n", "</tr>").find(">Count 0</a>"), std::string::npos);
  EXPECT_NE(first_row.find(">CROWD</a>"), std::string::npos) << first_row;

  for (const auto& e : fs::directory_iterator(site_ + "/authors")) {
    const std::string name = e.path().filename().string();
    if (name == "index.html" || name.starts_with("by-")) continue;
    bool safe = name.ends_with(".html");
    for (char c : name) safe = safe && ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                        c == '-' || c == '.');
    EXPECT_TRUE(safe) << name;
  }
  EXPECT_TRUE(exists(site_ + "/authors/" + between(read_file(site_ + "/authors/by-a.html"),
                                                    "<tbody>\n<tr><td><a href=\"", "\"")));
}

// An author's pages name the conference of each message as the site shows
// it: when the name shown changes, they are written again, though the
// author has no new message.
TEST_F(HtmlExportTest, AuthorPagesFollowTheirConferencesNames) {
  write_old_packet(dir_ / "ONE",
                   {dated("farming", "01-10-93 10:00:00", "Dirk Groen", "Sowing", {"Soon."})});
  write_old_packet(dir_ / "TWO",
                   {dated("FARMING", "01-11-93 10:00:00", "Anna Bakker", "Rain", {"Wet."}),
                    dated("FARMING", "01-12-93 10:00:00", "Anna Bakker", "Hail", {"Ice."})});
  ASSERT_EQ(export_html({site_, dir_ / "ONE"}).status, 0);
  ASSERT_EQ(export_html({site_, dir_ / "TWO"}).status, 0);
  const std::vector<std::string> dirk = pages_holding(site_, "<title>Messages by Dirk Groen");
  ASSERT_EQ(dirk.size(), 1u);
  EXPECT_NE(read_file(site_ + "/" + dirk[0]).find(">FARMING</a>"), std::string::npos);
}

// A site from before authors had pages gets them all at its next export,
// as if it had always had them.
TEST_F(HtmlExportTest, ASiteFromBeforeAuthorPagesGetsThem) {
  write_old_packet(dir_ / "MORE",
                   {dated("TECHNIX", "06-03-94 09:00:00", "Dirk Groen", "Re: Modem problems",
                          {"Mine too."})});
  ASSERT_EQ(export_html({site_, dir_ / "ARCHIVE"}).status, 0);
  fs::remove_all(site_ + "/authors");
  const Outcome down =
      run("/usr/bin/sqlite3", {site_ + "/pktdump-site.sqlite", "DROP TABLE authors"});
  ASSERT_EQ(down.status, 0) << down.err;
  ASSERT_EQ(export_html({site_, dir_ / "MORE"}).status, 0);
  const std::string fresh = dir_ / "fresh";
  ASSERT_EQ(export_html({fresh, dir_ / "ARCHIVE", dir_ / "MORE"}).status, 0);
  EXPECT_EQ(pages(snapshot(site_)), pages(snapshot(fresh)));
}

TEST_F(HtmlExportTest, InChromium) {
  // Each thing missing named, with what brings it (make test brings all).
  std::string missing;
  for (auto [path, what] : {std::pair{std::string("/usr/bin/node"), "node (apt-get install nodejs)"},
                            std::pair{std::string("/usr/bin/chromium"),
                                      "/usr/bin/chromium (apt-get install chromium)"},
                            std::pair{kWeb + "/node_modules/puppeteer-core",
                                      "the npm packages of tests/web (apt-get install npm; "
                                      "cd tests/web && npm ci)"}}) {
    if (!exists(path)) missing += std::string(missing.empty() ? "" : ", ") + what;
  }
  if (!missing.empty()) GTEST_SKIP() << "missing " << missing;
  write_old_packet(dir_ / "TREE", chain());
  const Outcome o =
      export_html({site_, dir_ / "ARCHIVE", kSample, dir_ / "HOSTILE", dir_ / "TREE"});
  ASSERT_EQ(o.status, 0) << o.err;
  site_check(site_);
  const Outcome hash = run("/usr/bin/sqlite3",
                           {site_ + "/pktdump-site.sqlite",
                            "SELECT hash FROM site_messages JOIN texts USING (id) "
                            "WHERE CAST(text AS TEXT) LIKE '%" +
                                std::string(kSearchWord) + "%'"});
  ASSERT_EQ(hash.status, 0) << hash.err;
  const std::string shots = WEB_SHOTS_DIR;
  fs::create_directories(shots);
  const Outcome web = run("/usr/bin/node", {kWeb + "/site_test.mjs", site_, shots,
                                            std::string(kSearchWord), hash.out.substr(0, 32)});
  EXPECT_EQ(web.status, 0) << web.out << web.err;
}

}  // namespace
}  // namespace pkt::test
