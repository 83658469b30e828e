#include "mail/mbox_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "feed/export_test_util.h"
#include "feed/message_id.h"

namespace pkt {
namespace {

// Messages of a few conversations, replies addressed to the author before,
// and now and then a text long enough to end a batch by its bytes alone.
struct Messages {
  std::vector<std::string> names, texts;
  std::vector<ArchiveMessage> list;

  explicit Messages(int count) {
    for (int i = 0; i < count; ++i) {
      names.push_back("Author " + std::to_string(i % 7));
      texts.push_back(i % 150 == 149 ? std::string(MboxMessages::kBatchText, 'w')
                                     : "Words of message " + std::to_string(i) +
                                           ".\x01" "From the start\x01");
    }
    for (int i = 0; i < count; ++i) {
      ArchiveMessage m;
      m.from = names[size_t(i)];
      m.to = i % 5 == 0 ? std::string_view("All") : std::string_view(names[size_t(i - 1)]);
      m.subject = i % 5 == 0 ? "Topic" : "Re: Topic";
      m.conference = "GENERAL";
      m.date = static_cast<int32_t>((14u << 25) | (3u << 21) | (uint32_t(i % 28 + 1) << 16));
      m.key = uint32_t(i);
      m.text = texts[size_t(i)];
      list.push_back(m);
    }
  }
};

// The same bytes whether the messages are formatted as they come or by
// batches on other threads, however many at once: each message once, in
// the order put, those the mbox holds left out, the links of the trees
// in place; the messages put need not outlive the call.
TEST(MboxMessages, WritesEachMessageOnceInOrderWhateverFormatsIt) {
  const Messages source(700);
  ReplyTree tree;
  for (const ArchiveMessage& m : source.list) tree.add(m);
  tree.resolve();
  const MessageIdDigest held = message_id_digest(message_id(source.list[3]));

  std::string expected;
  for (const size_t workers : {size_t{0}, size_t{1}, size_t{3}}) {
    MboxMessages messages(test_cp437(), true, Escapes::kDrop, &tree, workers);
    messages.held().insert(held);
    StringOutput s;
    for (int round = 0; round < 2; ++round) {
      for (const ArchiveMessage& m : source.list) {
        Messages copy(0);
        copy.names = {std::string(m.from), std::string(m.to)};
        copy.texts = {std::string(m.text)};
        ArchiveMessage put = m;
        put.from = copy.names[0];
        put.to = copy.names[1];
        put.text = copy.texts[0];
        messages.put(s.out, put);
      }
    }
    messages.flush(s.out);
    EXPECT_EQ(messages.added(), 699) << workers;
    EXPECT_EQ(messages.already_there(), 701) << workers;
    if (workers == 0) {
      expected = s.done();
      EXPECT_NE(expected.find("\nIn-Reply-To: <"), std::string::npos);
      EXPECT_EQ(expected.find(message_id(source.list[3])), std::string::npos);
      EXPECT_NE(expected.find("\n>From the start\n"), std::string::npos);
    } else {
      EXPECT_TRUE(s.done() == expected) << workers;
    }
  }
}

// Batches still being formatted when the export stops are waited for and
// dropped: what was written is whole messages, the first ones.
TEST(MboxMessages, DropsWhatIsNotFlushed) {
  const Messages source(600);
  StringOutput all, part;
  MboxMessages every(test_cp437(), true, Escapes::kDrop);
  for (const ArchiveMessage& m : source.list) every.put(all.out, m);
  {
    MboxMessages messages(test_cp437(), true, Escapes::kDrop, nullptr, 2);
    for (const ArchiveMessage& m : source.list) messages.put(part.out, m);
  }
  const std::string& written = part.done();
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(all.done().rfind(written, 0), 0u);
  EXPECT_EQ(written.find(message_id(source.list.back())), std::string::npos);
}

}  // namespace
}  // namespace pkt
