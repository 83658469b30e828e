#include "mail/mbox.h"

#include <bit>
#include <cstdint>
#include <string>

#include "feed/mail_date.h"
#include "mail/mail_header.h"
#include "mail/mail_message.h"
#include "formats/body_stream.h"
#include "formats/bytes.h"
#include "forms/text_out.h"

namespace pkt {

namespace {

// Whether a line of the text begins with ">*From ", as mboxrd quotes.
bool quoted_in_mbox(std::string_view line) {
  const size_t first = line.find_first_not_of('>');
  return first != std::string_view::npos && line.substr(first).starts_with("From ");
}

// Eight line-break marks, to find them in eight bytes of text at once.
constexpr uint64_t kMarks = 0x0101010101010101u * LINE_BREAK_MARK;

// The text as mail_message.h writes it, one more ">" before each line that
// begins with ">*From ". Only lines of the text can: header lines begin
// with a field's name or a blank. The lines of the text are what lies
// between its line-break marks, for put_body_text writes a line end for
// each mark and no other (a control byte is escaped); ">" and "From " are
// ASCII, written as they are. So the text is written in runs of lines
// from one line that needs its ">" to the next, and nothing written is
// looked at again. The marks are found eight bytes at a time: lines are
// short, and a search call for each cost more than the search.
void put_mbox_text(Output& out, std::string_view text, const Cp437& cp) {
  size_t run = 0;  // where the lines not yet written begin
  const auto line_at = [&](size_t line) {
    if (line < text.size() && (text[line] == '>' || text[line] == 'F') &&
        quoted_in_mbox(text.substr(line))) {
      put_body_text(out, as_bytes(text.substr(run, line - run)), &cp);
      out.put('>');
      run = line;
    }
  };
  line_at(0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    for (uint64_t marks = zero_bytes(get_u64(bytes + i) ^ kMarks); marks != 0; marks &= marks - 1) {
      line_at(i + static_cast<size_t>(std::countr_zero(marks)) / 8 + 1);
    }
  }
  for (; i < text.size(); ++i) {
    if (bytes[i] == LINE_BREAK_MARK) line_at(i + 1);
  }
  put_body_text(out, as_bytes(text.substr(run)), &cp);
  if (needs_final_line_end(text)) out.put('\n');
}

}  // namespace

void put_mbox_message(Output& out, const ArchiveMessage& m, std::string_view id,
                      const Cp437& cp, const MboxStyle& style, const ReplyLinks* links) {
  MailDate date;
  out.put("From ");
  out.put(synthetic_address(m.from));
  out.put(' ');
  out.put(mail_date(m.date, date) ? std::string_view(date.asctime) : style.undated);
  out.put('\n');
  put_mail_header(out, m, id, cp, style.threads, links);
  // The escapes go before the quoting: a line that begins with a colour
  // code and then "From " begins with "From " once the code is gone.
  std::string room;
  put_mbox_text(out, mail_text(m.text, style.escapes, room), cp);
  out.put('\n');
}

}  // namespace pkt
