#include "mail/terminal_escapes.h"

#include <gtest/gtest.h>

namespace pkt {
namespace {

TEST(TerminalEscapes, TakesOutEverySequenceAndKeepsTheWords) {
  const struct {
    std::string_view text, kept;
  } cases[] = {
      {"plain\x01text", "plain\x01text"},
      {"\x1B[1;33mYellow\x1B[0m and \x1B[m plain", "Yellow and  plain"},
      {"\x1B[2J\x1B[10;20HCursor\x1B[K", "Cursor"},       // clears and moves
      {"\x1B[?25lhidden", "hidden"},                       // a private parameter
      {"\x1B[1 qshape", "shape"},                          // an intermediate byte
      {"\x1B]0;title\x07" "after", "after"},              // a title ended by BEL
      {"\x1B]2;title\x1B\\after", "after"},                // and by ESC backslash
      {"\x1B" "7saved\x1B" "8", "saved"},                  // two-byte escapes
      // Codes that break off end before the byte that ends them.
      {"red\x1B[1;3\x01next", "red\x01next"},
      {"\x1B]0;never ends\x01line", "\x01line"},
      {"a\x1B\x01" "b", "a\x01" "b"},
      {"end\x1B", "end"},
      {"end\x1B[", "end"},
      // Code page letters and box drawing stay, whatever follows an ESC.
      {"\x1B[31m\xC9\xCD\xBB\x1B[0m\x82", "\xC9\xCD\xBB\x82"},
      {"\x1B\x82" "caf\x82", "\x82" "caf\x82"},
  };
  for (const auto& c : cases) {
    std::string room;
    EXPECT_EQ(without_escapes(c.text, room), c.kept) << c.text;
  }
}

TEST(TerminalEscapes, ATextWithoutEscapesIsNotCopied) {
  std::string room = "untouched";
  const std::string_view text = "no codes here\x01";
  EXPECT_EQ(without_escapes(text, room).data(), text.data());
  EXPECT_EQ(room, "untouched");
}

}  // namespace
}  // namespace pkt
