#include "export/mbox.h"

#include <string>

#include "export/mail_date.h"
#include "export/mail_header.h"
#include "export/mail_message.h"
#include "export/message_id.h"

namespace pkt {

namespace {

// Adds the ">" of mboxrd as the message passes. At the start of a line the
// ">" characters and then the characters of "From " are held back while
// they match; a whole match goes on with one ">" more, anything else as it
// was.
struct FromQuoter {
  static constexpr std::string_view kFrom = "From ";

  explicit FromQuoter(Output& o) : out(o) {}

  Output& out;
  std::string held;
  size_t matched = 0;  // characters of kFrom in `held`
  bool line_start = true;

  void take(char c) {
    if (line_start) {
      if (matched == 0 && c == '>') {
        held += c;
        return;
      }
      if (c == kFrom[matched]) {
        held += c;
        if (++matched < kFrom.size()) return;
        out.put('>');
      }
      out.put(held);
      const bool whole = matched == kFrom.size();
      held.clear();
      matched = 0;
      line_start = false;
      if (whole) return;
    }
    out.put(c);
    line_start = c == '\n';
  }

  // Only the first characters of a line can make it a "From " line: the
  // rest of it, up to and including its line end, goes on whole.
  static void write(void* ctx, std::string_view bytes) {
    auto* q = static_cast<FromQuoter*>(ctx);
    while (!bytes.empty()) {
      if (q->line_start) {
        q->take(bytes.front());
        bytes.remove_prefix(1);
        continue;
      }
      const size_t end = bytes.find('\n');
      const size_t n = end == std::string_view::npos ? bytes.size() : end + 1;
      q->out.put(bytes.substr(0, n));
      q->line_start = end != std::string_view::npos;
      bytes.remove_prefix(n);
    }
  }
};

}  // namespace

void put_mbox_message(Output& out, const ArchiveMessage& m, const Cp437& cp, bool threads) {
  MailDate date;
  out.put("From ");
  out.put(synthetic_address(m.from));
  out.put(' ');
  out.put(mail_date(m.date, date) ? std::string_view(date.asctime) : kNoDateAsctime);
  out.put('\n');

  FromQuoter quoter(out);
  Output quoted;
  quoted.write = &FromQuoter::write;
  quoted.ctx = &quoter;
  put_mail_message(quoted, m, message_id(m), cp, threads);
  quoted.flush();  // the message ends in a line end: nothing is left held
  out.put('\n');
}

}  // namespace pkt
