// pktdump: lists, shows, checks and verifies packets, exports them to an
// archive, searches the archive and counts what it holds; it only ever
// reads packets.
// This file is the program's front: the standard streams, the command line
// read and checked, the command run (commands.h), the exit status. See
// docs/guide.md for the commands and their output.
#include <string>
#include <string_view>

#include "forms/output.h"
#include "forms/text_out.h"
#include "pktdump/commands.h"
#include "pktdump/options.h"
#include "platform/process.h"

namespace {

using pkt::Result;
using pkt::Verdict;

void write_stderr(void* /*ctx*/, std::string_view bytes) {
  pkt::write_stream(pkt::StdStream::kError, bytes);
}

// Where Output's pieces go: the first error is kept, and later pieces are
// dropped.
struct Stdout {
  pkt::StreamText text = pkt::StreamText::kUtf8;
  pkt::SysError error{};
};

void write_stdout(void* ctx, std::string_view bytes) {
  auto& to = *static_cast<Stdout*>(ctx);
  if (!to.error) to.error = pkt::write_stream(pkt::StdStream::kOutput, bytes, to.text);
}

// The reason on standard error, on one line whatever the paths in it hold.
void put_error(const std::string& error) {
  pkt::Output err;
  err.write = write_stderr;
  err.put("pktdump: ");
  pkt::put_utf8_text(err, error);
  err.put('\n');
  err.flush();
}

}  // namespace

int main(int argc, char** argv) {
  // pktdump's output is its result: a standard output the caller left
  // closed is a command that cannot run, not one that ran and showed
  // nothing. Asked before the guard opens /dev/null in its place, which it
  // still does, so that no packet file takes its number.
  const bool has_output = pkt::stream_is_open(pkt::StdStream::kOutput);
  // Before any file is opened; with no standard error to tell, the status
  // alone says why the command did not run.
  if (pkt::guard_process()) return static_cast<int>(Verdict::kCannotRun);
  // An export's page threads each hold a large message's page in turn.
  pkt::return_large_blocks();
  pkt::Options o;
  Result r = pkt::parse_options(pkt::command_arguments(argc, argv), o);
  if (!has_output) r = {Verdict::kCannotRun, "standard output is closed"};
  Stdout to;
  pkt::Output out;
  out.write = write_stdout;
  out.ctx = &to;
  if (!r.cannot_run() && o.help) {
    out.put(pkt::usage_text());
  } else if (!r.cannot_run() && o.version) {
    out.put("pktdump " PKTDUMP_VERSION "\n");
  } else {
    const pkt::Command* command = nullptr;
    if (!r.cannot_run()) r = pkt::check_usage(o, command);
    if (o.raw) to.text = pkt::StreamText::kRawBytes;
    if (!r.cannot_run()) {
      if (command->stops_in_order) pkt::install_stop_signals();
      pkt::Output problems;
      problems.write = write_stderr;
      r = command->run(o, {out, problems, pkt::is_terminal(pkt::StdStream::kOutput), &to.error});
    }
  }
  out.flush();
  if (to.error && !r.cannot_run()) r = pkt::cannot_run("standard output", to.error);
  if (r.cannot_run()) put_error(r.error);
  return static_cast<int>(r.verdict);
}
