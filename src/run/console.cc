/*
 * ConsoleProgress sends each progress line to standard error through write, which notes whether a
 * count is on screen and then polls for the user's interrupt. end_count and show_interrupt write
 * unchecked at a run's end, and the stop line goes to standard output.
 */
#include "run/console.h"

#include <charconv>
#include <string>

#include "platform/process.h"

namespace pkt {

namespace {

// A pending interrupt becomes the kInterrupted failure at kUserInterrupt; otherwise no failure.
Failure interrupt_taken() {
  if (interrupt_requested()) return {kInterrupted, Location::kUserInterrupt};
  return {};
}

}  // namespace

Failure ConsoleProgress::write(std::string_view text) {
  // Only a count ends in a lone '\r'; every other line ends in "\r\n".
  count_shown_ = text.ends_with('\r');
  if (SysError e = write_stream(StdStream::kError, text)) {
    return fail_at(Location::kConsoleWrite, e);
  }
  return interrupt_taken();
}

Failure ConsoleProgress::opening(std::string_view base, std::string_view extensions) {
  std::string line = "Opening ";
  line += base;
  line += extensions;
  line += "\r\n";
  return write(line);
}

Failure ConsoleProgress::cannot_open(std::string_view name) {
  std::string line = "  Cannot open ";
  line += name;
  line += "\r\n";
  return write(line);
}

Failure ConsoleProgress::message_begun(int64_t count) {
  char text[24];
  // The last byte stays free for the '\r': count 1234 gives "1234\r", five bytes.
  auto [end, ec] = std::to_chars(text, text + sizeof text - 1, count);
  *end++ = '\r';
  return write(std::string_view(text, static_cast<size_t>(end - text)));
}

Failure ConsoleProgress::waiting() { return interrupt_taken(); }

void ConsoleProgress::end_count() {
  if (terminal_ && count_shown_) write_stream(StdStream::kError, "\r\n");
  count_shown_ = false;
}

void ConsoleProgress::show_interrupt() { write_stream(StdStream::kError, "^C\r\n"); }

void write_stop_message(const Failure& f) { write_stream(StdStream::kOutput, stop_message(f)); }

}  // namespace pkt
