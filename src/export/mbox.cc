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

  // Only the first characters of a line can make it a "From " line, and
  // only when it begins with ">" or "F": every other line, up to and
  // including its line end, goes on whole, as do runs of such lines.
  static void write(void* ctx, std::string_view bytes) {
    auto* q = static_cast<FromQuoter*>(ctx);
    while (!bytes.empty()) {
      if (q->line_start && (!q->held.empty() || may_quote(bytes.front()))) {
        q->take(bytes.front());
        bytes.remove_prefix(1);
        continue;
      }
      // Up to the first line end before a line that may need quoting.
      size_t n = 0;
      q->line_start = false;
      while (n < bytes.size()) {
        const size_t end = bytes.find('\n', n);
        if (end == std::string_view::npos) {
          n = bytes.size();
          break;
        }
        n = end + 1;
        if (n == bytes.size() || may_quote(bytes[n])) {
          q->line_start = true;
          break;
        }
      }
      q->out.put(bytes.substr(0, n));
      bytes.remove_prefix(n);
    }
  }

  static bool may_quote(char c) { return c == '>' || c == kFrom[0]; }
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
