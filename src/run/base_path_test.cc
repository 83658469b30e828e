#include "run/base_path.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(BasePath, FormsAbsolutePathWithoutExtension) {
  struct Case {
    const char* arg;
    const char* cwd;
    const char* base;
  } cases[] = {
      {"../old.txt", "/tmp/mail/in", "/tmp/mail/old"},
      {"new", "/tmp/mail/in", "/tmp/mail/in/new"},
      {"old.txt", "/mail", "/mail/old"},
      {"A.B.C", "/mail", "/mail/A"},             // extension from the first dot
      {"OldPacketsOfMine", "/m", "/m/OldPacketsOfMine"},  // no cut, case kept
      {"", "/tmp/x", "/tmp/x/"},                 // absent: the bare extensions
      {"/abs/./dir/../pkt.pto", "/ignored", "/abs/pkt"},
      {"../../../../up", "/a/b", "/up"},         // never above the root
      {"sub/", "/w", "/w/sub/"},                 // a directory: empty name
      {"sub/..", "/w", "/w/"},
      {".", "/w", "/w/"},
      {"dir.d/name", "/w", "/w/dir.d/name"},     // only the last component's dot
      {".hidden", "/w", "/w/"},
      {"a//b", "/", "/a/b"},
      {"x", "/", "/x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(form_base_path(c.arg, c.cwd), c.base) << c.arg << " in " << c.cwd;
  }
}

}  // namespace
}  // namespace pkt
