// The website's feeds and downloads, on real packets: the Atom feeds read
// back with python3's xml.etree (tests/web/downloads_check.py), a
// conversation's mbox with python3's mailbox and against export mbox of
// the same packet, and a message's text as stored against show --raw.
// POSIX only.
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

const std::string kCheck = std::string(WEB_TEST_DIR) + "/downloads_check.py";

OldMessage dated(std::string_view conference, std::string_view date, std::string_view from,
                 std::string_view to, std::string_view subject, std::vector<std::string> lines) {
  for (std::string& line : lines) line += '\x01';
  OldMessage m = message(from, to, subject, std::move(lines));
  m.rec.CONFERENCE.assign(conference);
  m.rec.DATE.assign(date);
  return m;
}

// A conversation of a start, two answers quoting it and an answer to an
// answer, in that order, and a message of another conversation.
std::vector<OldMessage> conversation() {
  return {
      dated("GARDEN", "04-01-94 09:00:00", "Anna Bakker", "All", "Roses",
            {"When do you prune roses in this climate of ours?"}),
      dated("GARDEN", "04-02-94 10:00:00", "Bert Visser", "Anna Bakker", "Re: Roses",
            {" AB> When do you prune roses in this climate of ours?",
             "In March, before the buds break open."}),
      dated("GARDEN", "04-03-94 11:00:00", "Cees Smit", "Bert Visser", "Re: Roses",
            {" BV> In March, before the buds break open.", "Not before the last frost."}),
      dated("GARDEN", "04-04-94 12:00:00", "Dirk Groen", "Anna Bakker", "Re: Roses",
            {" AB> When do you prune roses in this climate of ours?", "Never, mine run wild."}),
      dated("GARDEN", "05-01-94 08:00:00", "Anna Bakker", "All", "Tulips",
            {"Tulips are up."}),
  };
}

class HtmlDownloadsTest : public ::testing::Test {
 protected:
  Outcome pktdump(std::vector<std::string> args) { return run(kPktdump, args); }
  Outcome check(std::vector<std::string> args) {
    args.insert(args.begin(), kCheck);
    return run("/usr/bin/python3", args);
  }
  // The folder of the conference whose folder begins with `prefix`.
  std::string folder(std::string_view prefix) {
    for (const auto& e : fs::directory_iterator(site_)) {
      if (e.path().filename().string().starts_with(prefix)) return e.path().string();
    }
    return {};
  }
  std::vector<std::string> files(const std::string& under, std::string_view suffix) {
    std::vector<std::string> found;
    for (const auto& e : fs::recursive_directory_iterator(under)) {
      if (e.path().string().ends_with(suffix)) found.push_back(e.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }

  TempDir dir_;
  std::string site_ = dir_ / "site";
};

int64_t mtime(const std::string& path) {
  struct stat st;
  stat(path.c_str(), &st);
  return st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
}

// Names and texts that would break XML as they are: control bytes, a CDATA
// end, markup; each feed still parses, newest first, every link leading to
// its message.
TEST_F(HtmlDownloadsTest, FeedsAreAtomNewestFirstWhateverTheTexts) {
  std::vector<OldMessage> messages = conversation();
  messages.push_back(dated("<b>&]]>", "06-01-94 08:00:00", "Eve \x07<x>&amp;]]>", "All",
                           "<![CDATA[ \x1B]]> & <", {"\x02\x1B[31m<red>]]>&\x0C\x7F\xE1"}));
  write_old_packet(dir_ / "GARDEN", messages);
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "GARDEN"}).status, 0);
  const std::vector<std::string> feeds = files(site_, ".atom");
  ASSERT_EQ(feeds.size(), 3u);  // the archive's and two conferences'
  std::vector<std::string> args = {"feed"};
  args.insert(args.end(), feeds.begin(), feeds.end());
  const Outcome o = check(args);
  EXPECT_EQ(o.status, 0) << o.out << o.err;
  EXPECT_NE(o.out.find(site_ + "/feed.atom: 6 entries"), std::string::npos) << o.out;

  const std::string top = read_file(site_ + "/feed.atom");
  EXPECT_NE(top.find("<title>&lt;![CDATA[ \\x1B]]&gt; &amp; &lt;</title>"), std::string::npos)
      << top;
  EXPECT_NE(top.find("<name>Eve \\x07&lt;x&gt;&amp;amp;]]&gt;</name>"), std::string::npos);
  EXPECT_NE(top.find("<updated>1994-06-01T08:00:00-00:00</updated>\n<entry>"),
            std::string::npos);
  // Each page names its feed to readers, and shows a link to it.
  for (const std::string& page : {site_ + "/index.html", folder("garden-") + "/index.html"}) {
    const std::string html = read_file(page);
    EXPECT_NE(html.find("<link rel=\"alternate\" type=\"application/atom+xml\""),
              std::string::npos) << page;
    EXPECT_NE(html.find("<a href=\"feed.atom\""), std::string::npos) << page;
  }
}

// A feed is written again with its conference only; the archive's with
// any.
TEST_F(HtmlDownloadsTest, AFeedIsWrittenAgainOnlyWithItsConference) {
  write_old_packet(dir_ / "GARDEN", conversation());
  write_old_packet(dir_ / "OTHER", {dated("KITCHEN", "07-01-94 08:00:00", "Anna Bakker", "All",
                                          "Bread", {"Knead it well."})});
  write_old_packet(dir_ / "MORE", {dated("KITCHEN", "07-02-94 08:00:00", "Bert Visser", "All",
                                         "Re: Bread", {"And let it rise."})});
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "GARDEN", dir_ / "OTHER"}).status, 0);
  const std::string garden = folder("garden-") + "/feed.atom";
  const std::string kitchen = folder("kitchen-") + "/feed.atom";
  const std::map<std::string, int64_t> before = {{garden, mtime(garden)},
                                                 {kitchen, mtime(kitchen)},
                                                 {site_ + "/feed.atom", mtime(site_ + "/feed.atom")}};
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "MORE"}).status, 0);
  EXPECT_EQ(mtime(garden), before.at(garden));
  EXPECT_NE(mtime(kitchen), before.at(kitchen));
  EXPECT_NE(mtime(site_ + "/feed.atom"), before.at(site_ + "/feed.atom"));
  EXPECT_NE(read_file(kitchen).find("And let it rise."), std::string::npos);
}

// A conversation's download is what export mbox writes for its messages,
// byte for byte, threaded by the quotes.
TEST_F(HtmlDownloadsTest, AConversationDownloadIsItsMboxExport) {
  std::vector<OldMessage> roses = conversation();
  roses.pop_back();
  convert_into_new(dir_, roses);
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "NEW"}).status, 0);
  ASSERT_EQ(pktdump({"export", "mbox", dir_ / "roses.mbox", dir_ / "NEW"}).status, 0);
  const std::vector<std::string> downloads = files(site_, ".mbox.gz");
  ASSERT_EQ(downloads.size(), 1u);
  ASSERT_EQ(check({"gunzip", downloads[0], dir_ / "download.mbox"}).status, 0);
  EXPECT_EQ(read_file(dir_ / "download.mbox"), read_file(dir_ / "roses.mbox"));

  const Outcome o = check({"mbox", downloads[0]});
  ASSERT_EQ(o.status, 0) << o.err;
  // Each message's words: its Message-ID, In-Reply-To, then References.
  std::vector<std::vector<std::string>> messages;
  std::istringstream in(o.out);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    messages.emplace_back();
    for (std::string word; words >> word;) messages.back().push_back(word);
  }
  ASSERT_EQ(messages.size(), 4u) << o.out;
  for (const auto& m : messages) ASSERT_GE(m.size(), 3u) << o.out;
  // The first answers none; the answers name their parents, found from
  // their quotes, and the chain down to them after the conversation.
  using Words = std::vector<std::string>;
  EXPECT_EQ(messages[0][1], "None");
  EXPECT_EQ(messages[1][1], messages[0][0]);
  EXPECT_EQ(messages[2][1], messages[1][0]);
  EXPECT_EQ(Words(messages[2].begin() + 3, messages[2].end()),
            (Words{messages[0][0], messages[1][0]}));
  EXPECT_EQ(messages[3][1], messages[0][0]);
  const std::string page = downloads[0].substr(0, downloads[0].size() - 8) + ".html";
  EXPECT_NE(read_file(page).find("href=\"" + fs::path(downloads[0]).filename().string() + "\""),
            std::string::npos);
}

// Each conversation's download holds its own messages, and grows with
// them.
TEST_F(HtmlDownloadsTest, EachConversationHasItsOwnDownload) {
  write_old_packet(dir_ / "GARDEN", conversation());
  write_old_packet(dir_ / "MORE", {dated("GARDEN", "05-02-94 08:00:00", "Bert Visser", "All",
                                         "Re: Tulips", {"Mine too."})});
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "GARDEN"}).status, 0);
  std::vector<std::string> downloads = files(site_, ".mbox.gz");
  ASSERT_EQ(downloads.size(), 2u);
  std::map<std::string, int64_t> times;
  for (const std::string& d : downloads) times[d] = mtime(d);
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "MORE"}).status, 0);
  // Tulips grew to two messages; Roses kept its four, and its file.
  int grown = 0;
  for (const std::string& d : downloads) {
    const Outcome o = check({"mbox", d});
    ASSERT_EQ(o.status, 0) << o.err;
    const auto count = std::count(o.out.begin(), o.out.end(), '\n');
    if (count == 2) {
      EXPECT_NE(mtime(d), times[d]);
      ++grown;
    } else {
      EXPECT_EQ(count, 4) << d;
      EXPECT_EQ(mtime(d), times[d]);
    }
  }
  EXPECT_EQ(grown, 1);
}

// A message's text beside its lasting address is the text show --raw
// prints, code page 437 bytes, escapes and all.
TEST_F(HtmlDownloadsTest, ATextAsStoredIsWhatShowRawPrints) {
  OldMessage m = dated("GARDEN", "04-01-94 09:00:00", "Anna Bakker", "All", "Box",
                       {"\xC9\xCD\xBB caf\x82 \x1B[1;31mred\x1B[0m", "\xC8\xCD\xBC",
                        "last line without its mark"});
  // The last line's mark off: show --raw ends the text for it.
  m.lines.back().pop_back();
  convert_into_new(dir_, {m});
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "NEW"}).status, 0);
  const std::vector<std::string> texts = files(site_ + "/m", ".txt");
  ASSERT_EQ(texts.size(), 1u);
  const Outcome shown = pktdump({"show", "--raw", dir_ / "NEW", "1"});
  ASSERT_EQ(shown.status, 0);
  const size_t from = shown.out.find("text:\n") + 6;
  const size_t to = shown.out.find("end of message 1\n");
  ASSERT_LT(from, to);
  EXPECT_EQ(read_file(texts[0]), shown.out.substr(from, to - from));
  EXPECT_NE(read_file(texts[0]).find("caf\x82 \x1B[1;31m"), std::string::npos);
  const Outcome o = run("/usr/bin/python3", {std::string(WEB_TEST_DIR) + "/site_check.py", site_});
  EXPECT_EQ(o.status, 0) << o.out;
}

// An address page written again leaves in its folder the texts of its own
// messages and no others.
TEST_F(HtmlDownloadsTest, TextsOfMessagesAPageNoLongerHoldsGoWithIt) {
  convert_into_new(dir_, conversation());
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "NEW"}).status, 0);
  const std::vector<std::string> texts = files(site_ + "/m", ".txt");
  ASSERT_EQ(texts.size(), 5u);
  const fs::path folder = fs::path(texts[0]).parent_path();
  const std::string stray = (folder / "0123456789abcdef0123456789abcdef.txt").string();
  write_file(stray, "not a message of this page\n");
  write_file((folder / "notes").string(), "not a text\n");
  const Outcome marked = run("/usr/bin/sqlite3", {site_ + "/pktdump-site.sqlite",
                                                 "INSERT INTO dirty_shards VALUES ('" +
                                                     folder.filename().string() + "')"});
  ASSERT_EQ(marked.status, 0) << marked.err;
  ASSERT_EQ(pktdump({"export", "html", site_, dir_ / "NEW"}).status, 0);
  EXPECT_FALSE(exists(stray));
  EXPECT_TRUE(exists((folder / "notes").string()));
  EXPECT_EQ(files(site_ + "/m", ".txt"), texts);
}

}  // namespace
}  // namespace pkt::test
