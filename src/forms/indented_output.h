// An Output whose lines go on to another Output each begun with an
// indentation, which may change between them: a reply tree drawn in a
// command's own lines.
#pragma once

#include <string>
#include <string_view>

#include "forms/output.h"

namespace pkt {

class IndentedOutput {
 public:
  explicit IndentedOutput(Output& to);
  IndentedOutput(const IndentedOutput&) = delete;
  IndentedOutput& operator=(const IndentedOutput&) = delete;

  // Where the command writes. What it holds is handed on at flush() or
  // set_indent(), each line under the indentation in force then.
  Output& out() { return out_; }
  void set_indent(std::string_view indent);
  void flush();

 private:
  static void write(void* ctx, std::string_view bytes);

  Output& to_;
  Output out_;
  std::string indent_;
  bool line_start_ = true;
};

}  // namespace pkt
