#include "export/mbox.h"

#include <string>

#include "export/mail_date.h"
#include "export/mail_header.h"
#include "export/mail_message.h"
#include "export/message_id.h"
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

// The text as mail_message.h writes it, one more ">" before each line that
// begins with ">*From ". Only lines of the text can: header lines begin
// with a field's name or a blank. The lines of the text are what lies
// between its line-break marks, for put_body_text writes a line end for
// each mark and no other (a control byte is escaped); ">" and "From " are
// ASCII, written as they are. So the text is written in runs of lines
// from one line that needs its ">" to the next, and nothing written is
// looked at again.
void put_mbox_text(Output& out, std::string_view text, const Cp437& cp) {
  size_t run = 0;  // where the lines not yet written begin
  for (size_t line = 0; line < text.size();) {
    if ((text[line] == '>' || text[line] == 'F') && quoted_in_mbox(text.substr(line))) {
      put_body_text(out, as_bytes(text.substr(run, line - run)), &cp);
      out.put('>');
      run = line;
    }
    const size_t mark = text.find(static_cast<char>(LINE_BREAK_MARK), line);
    if (mark == std::string_view::npos) break;
    line = mark + 1;
  }
  put_body_text(out, as_bytes(text.substr(run)), &cp);
  if (needs_final_line_end(text)) out.put('\n');
}

}  // namespace

void put_mbox_message(Output& out, const ArchiveMessage& m, const Cp437& cp, bool threads) {
  MailDate date;
  out.put("From ");
  out.put(synthetic_address(m.from));
  out.put(' ');
  out.put(mail_date(m.date, date) ? std::string_view(date.asctime) : kNoDateAsctime);
  out.put('\n');
  put_mail_header(out, m, message_id(m), cp, threads);
  put_mbox_text(out, m.text, cp);
  out.put('\n');
}

}  // namespace pkt
