/*
 * The constructor wires out_ to the static write with this as its context. Everything the command
 * writes passes through write, which puts indent_ before each line and hands the bytes on to to_.
 * line_start_ persists between calls, so a line split over several writes is indented once.
 */
#include "forms/indented_output.h"

namespace pkt {

IndentedOutput::IndentedOutput(Output& to) : to_(to) {
  out_.write = &IndentedOutput::write;
  out_.ctx = this;
}

void IndentedOutput::set_indent(std::string_view indent) {
  // Flushes first, so the lines already held go out under the old indent.
  out_.flush();
  indent_.assign(indent);
}

void IndentedOutput::flush() {
  out_.flush();
  to_.flush();
}

void IndentedOutput::write(void* ctx, std::string_view bytes) {
  auto& self = *static_cast<IndentedOutput*>(ctx);
  while (!bytes.empty()) {
    // An empty line stays empty: no blanks at its end.
    if (self.line_start_ && bytes.front() != '\n') self.to_.put(self.indent_);
    const size_t end = bytes.find('\n');
    const size_t take = end == std::string_view::npos ? bytes.size() : end + 1;
    self.to_.put(bytes.substr(0, take));
    self.line_start_ = end != std::string_view::npos;
    bytes.remove_prefix(take);
  }
}

}  // namespace pkt
