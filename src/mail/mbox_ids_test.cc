#include "mail/mbox_ids.h"

#include <gtest/gtest.h>

#include <string>

namespace pkt {
namespace {

// Whether the mbox, fed in pieces of `piece` bytes, is found to hold `id`,
// and how many ids it was found to hold.
struct Found {
  MessageIdSet ids;
  explicit Found(std::string_view mbox, size_t piece) {
    MboxIds reader(ids);
    for (size_t at = 0; at < mbox.size(); at += piece) reader.feed(mbox.substr(at, piece));
    reader.end();
  }
  bool holds(std::string_view id) {
    MessageIdSet copy = ids;
    return !copy.insert(message_id_digest(id));
  }
};

// Another program's mbox: letter case, folding, CR LF, a message without
// an id, quoted and unquoted "From " lines in texts, no line end at the
// end. Ids that stand in a text are not taken.
constexpr std::string_view kMbox =
    "From someone Mon Mar 14 09:26:52 1994\n"
    "Subject: first\n"
    "message-id: <one@example.invalid>\n"
    "\n"
    "Message-ID: <not-a-header@example.invalid>\n"
    "From here on, a line no writer quoted\n"
    "Message-ID: <in-a-text@example.invalid>\n"
    "\n"
    "From x Mon Mar 14 09:26:52 1994\r\n"
    "Subject: folded\r\n"
    "Message-Id :\r\n"
    "\t<two@example.invalid>\r\n"
    "X-After: the fold ends here\r\n"
    "\r\n"
    "text\r\n"
    "\r\n"
    "From nobody Mon Mar 14 09:26:52 1994\n"
    "Subject: no id\n"
    "\n"
    ">From a quoted line\n"
    "\n"
    "From last Mon Mar 14 09:26:52 1994\n"
    "Message-ID: <three@example.invalid>";

TEST(MboxIds, FindsTheIdsOfEveryMessageInPiecesOfAnySize) {
  for (size_t piece : {size_t{1}, size_t{2}, size_t{7}, size_t{64}, kMbox.size()}) {
    SCOPED_TRACE(piece);
    Found found(kMbox, piece);
    EXPECT_TRUE(found.holds("<one@example.invalid>"));
    EXPECT_TRUE(found.holds("<two@example.invalid>"));
    EXPECT_TRUE(found.holds("<three@example.invalid>"));
    EXPECT_EQ(found.ids.size(), 3u);
  }
}

// A line longer than any header may be is looked at by its start only; the
// lines after it are read as ever.
TEST(MboxIds, ALongLineCostsNothingAndHidesNoId) {
  const std::string mbox = "From a Mon Mar 14 09:26:52 1994\nX-Long: " +
                           std::string(1 << 20, 'x') + "\nMessage-ID: <after@example.invalid>\n\n" +
                           std::string(1 << 20, 'y') + "\n\nFrom b Mon Mar 14 09:26:52 1994\n"
                           "Message-ID: <next@example.invalid>\n\n";
  for (size_t piece : {size_t{4096}, mbox.size()}) {
    Found found(mbox, piece);
    EXPECT_TRUE(found.holds("<after@example.invalid>"));
    EXPECT_TRUE(found.holds("<next@example.invalid>"));
    EXPECT_EQ(found.ids.size(), 2u);
  }
}

}  // namespace
}  // namespace pkt
