#include "feed/message_id.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pkt {
namespace {

ArchiveMessage sample() {
  ArchiveMessage m;
  m.from = "Alice Archer";
  m.to = "All";
  m.subject = "Welcome";
  m.conference = "GENERAL";
  m.node[0] = "HUB";
  m.date = 0x1B9FBF7D;
  m.stored_date = "0x1B9FBF7D";
  m.status = 4;
  m.key = 0xDEADBEEF;
  m.text = "Hello\x01world\x01";
  return m;
}

TEST(MessageId, IsStableAndWellFormed) {
  const std::string id = message_id(sample());
  EXPECT_EQ(id, message_id(sample()));
  ASSERT_EQ(id.size(), 1 + 32 + 17);
  EXPECT_EQ(id.substr(33), "@pktconv.invalid>");
  EXPECT_EQ(id.find_first_not_of("0123456789abcdef", 1), 33u);
}

// How the date is shown plays no part: an old packet's message and its
// conversion keep the stored text apart, but not the packed date.
TEST(MessageId, IgnoresHowTheDateIsShown) {
  ArchiveMessage m = sample();
  m.stored_date = "12-31-93 23:59:58";
  EXPECT_EQ(message_id(m), message_id(sample()));
}

// Any change of a field or the text gives another id, and so does moving
// a byte from one field to the next; equal keys do not make equal ids.
TEST(MessageId, DiffersForEveryChangeOfTheMessage) {
  std::set<std::string> ids = {message_id(sample())};
  auto add = [&](auto change, const char* what) {
    ArchiveMessage m = sample();
    change(m);
    EXPECT_TRUE(ids.insert(message_id(m)).second) << what;
  };
  add([](ArchiveMessage& m) { m.from = "Alice Archers"; }, "from");
  add([](ArchiveMessage& m) { m.to = "Al"; }, "to");
  add([](ArchiveMessage& m) { m.subject = "welcome"; }, "subject");
  add([](ArchiveMessage& m) { m.conference = ""; }, "conference");
  add([](ArchiveMessage& m) { m.node[2] = "HUB"; }, "node 3");
  add([](ArchiveMessage& m) { m.date = 0x1B9FBF7E; }, "date");
  add([](ArchiveMessage& m) { m.status = 36; }, "status");
  add([](ArchiveMessage& m) { m.key = 0; }, "key");
  add([](ArchiveMessage& m) { m.text = "Hello\x01world"; }, "text");
  add([](ArchiveMessage& m) { m.from = "Alice Arche"; m.to = "rAll"; }, "byte moved");
}

}  // namespace
}  // namespace pkt
