/*
 * Builds a 12-message chain in one conference, each message written to the author before it, and
 * adds them latest first with the first message added twice. After resolve it checks the links of
 * the first, third and last messages and of a hash never noted.
 */
#include "feed/reply_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/conversation.h"
#include "feed/message_id.h"

namespace pkt {
namespace {

// A chain of answers, each addressed to the author before it, a day apart:
// the tree reaches deeper than References: keeps.
TEST(ReplyTree, ReferencesKeepTheFirstAndTheNearestAncestors) {
  constexpr int kLength = 12;
  std::vector<std::string> names, texts;
  for (int i = 0; i < kLength; ++i) {
    names.push_back("Author " + std::string(1, static_cast<char>('A' + i)));
    texts.push_back("Words of message " + std::to_string(i) + ".\x01");
  }
  std::vector<ArchiveMessage> messages(kLength);
  std::vector<std::string> ids;
  for (int i = 0; i < kLength; ++i) {
    ArchiveMessage& m = messages[static_cast<size_t>(i)];
    m.from = names[static_cast<size_t>(i)];
    m.to = i == 0 ? std::string_view("All") : std::string_view(names[static_cast<size_t>(i - 1)]);
    m.subject = i == 0 ? "Chains" : "Re: Chains";
    m.conference = "GENERAL";
    // Dates differ only in the field at bit 16, which grows with i, so date order is chain order.
    m.date = static_cast<int32_t>((14u << 25) | (3u << 21) | (uint32_t(i + 1) << 16));
    m.text = texts[static_cast<size_t>(i)];
    ids.push_back(message_id(m));
  }
  ReplyTree tree;
  // Latest first, and the first message twice, as two packets may hold it.
  for (int i = kLength; i-- > 0;) tree.add(messages[static_cast<size_t>(i)]);
  // The second copy has the same hash and is removed by resolve.
  tree.add(messages[0]);
  tree.resolve();

  const std::string first_hash = message_hash(messages[0]);
  const std::string conversation =
      conversation_id(conversation_hash("GENERAL", "Chains", first_hash));
  ReplyLinks links;
  ASSERT_TRUE(tree.links(first_hash, links));
  EXPECT_EQ(links.in_reply_to, "");
  EXPECT_EQ(links.references, conversation);

  ASSERT_TRUE(tree.links(message_hash(messages[2]), links));
  EXPECT_EQ(links.in_reply_to, ids[1]);
  // Message 2's ancestors are 1 and 0, both within the kept chain, so both appear oldest first.
  EXPECT_EQ(links.references, conversation + "\n " + ids[0] + "\n " + ids[1]);

  ASSERT_TRUE(tree.links(message_hash(messages.back()), links));
  EXPECT_EQ(links.in_reply_to, ids[kLength - 2]);
  std::string expected = conversation + "\n " + ids[0];
  // For message 11 the loop gives k = 4 to 10, the seven nearest ancestors, after message 0.
  for (size_t k = kLength - ReplyTree::kChainKept; k + 1 < kLength; ++k) {
    expected += "\n " + ids[k];
  }
  EXPECT_EQ(links.references, expected);

  EXPECT_FALSE(tree.links(std::string(32, '0'), links));
}

}  // namespace
}  // namespace pkt
