/*
 * Writes one archive message as a mail: the header fields, then the body text, with terminal
 * escapes kept or removed. The body always ends in a line end. The header is written in a fixed
 * order: date, addresses, subject, id, the thread fields when asked for, then conference, nodes,
 * status, key, and the MIME fields, closed by a blank line.
 */
#include "mail/mail_message.h"

#include "formats/bytes.h"
#include "read/record_fields.h"
#include "forms/text_out.h"
#include "feed/mail_date.h"
#include "feed/conversation.h"
#include "mail/mail_header.h"
#include "mail/terminal_escapes.h"
#include "formats/new_pointer.h"

namespace pkt {

bool is_reply(const ArchiveMessage& m) {
  // A message counts as a reply if its subject has a reply prefix, or if it is a thread element
  // that does not start its thread.
  return has_reply_prefix(m.subject) || ((m.status & THRDELEM) && !(m.status & THRDSTRT));
}

bool needs_final_line_end(std::string_view text) {
  // Text whose last byte is LINE_BREAK_MARK gets no extra LF, and neither does empty text.
  return !text.empty() && static_cast<uint8_t>(text.back()) != LINE_BREAK_MARK;
}

// The result may point into room, so room must outlive every use of it.
std::string_view mail_text(std::string_view text, Escapes escapes, std::string& room) {
  return escapes == Escapes::kKeep ? text : without_escapes(text, room);
}

void put_mail_message(Output& out, const ArchiveMessage& m, std::string_view id,
                      const Cp437& cp, bool threads, Escapes escapes, const ReplyLinks* links) {
  put_mail_header(out, m, id, cp, threads, links);
  std::string room;
  // room is declared first so that the view stays valid while the body is written.
  const std::string_view text = mail_text(m.text, escapes, room);
  put_body_text(out, as_bytes(text), &cp);
  if (needs_final_line_end(text)) out.put('\n');
}

void put_mail_header(Output& out, const ArchiveMessage& m, std::string_view id,
                     const Cp437& cp, bool threads, const ReplyLinks* links) {
  MailDate date;
  // A date that mail_date cannot read is kept as the stored text under its own field.
  if (mail_date(m.date, date)) {
    put_plain_header(out, "Date", date.header);
  } else {
    put_text_header(out, "X-Packet-Date", m.stored_date, cp);
  }
  put_named_header(out, "From", m.from, synthetic_address(m.from), cp);
  put_named_header(out, "To", m.to, synthetic_address(m.to), cp);
  put_text_header(out, "Subject", m.subject, cp);
  put_plain_header(out, "Message-ID", id);
  if (threads) {
    // The hash is what stands between "<" and "@" in the id.
    const std::string_view hash = id.substr(1, id.find('@') - 1);
    const std::string conversation =
        conversation_id(conversation_hash(m.conference, m.subject, hash));
    // A given In-Reply-To link wins; without one, a reply points at its conversation id.
    if (links && !links->in_reply_to.empty()) {
      put_plain_header(out, "In-Reply-To", links->in_reply_to);
    } else if (is_reply(m)) {
      put_plain_header(out, "In-Reply-To", conversation);
    }
    put_plain_header(out, "References",
                     links ? std::string_view(links->references) : conversation);
  }
  if (!m.conference.empty()) {
    put_text_header(out, "X-Conference", m.conference, cp);
    // The angle part is the conference's local part under the conference subdomain.
    put_named_header(out, "List-Id", m.conference,
                     local_part(m.conference) + ".conference." + std::string(kMailDomain), cp);
  }
  static const char* const kNodeHeaders[] = {"X-Packet-Node-1", "X-Packet-Node-2",
                                             "X-Packet-Node-3"};
  for (size_t i = 0; i < 3; ++i) {
    if (!m.node[i].empty()) put_text_header(out, kNodeHeaders[i], m.node[i], cp);
  }
  put_plain_header(out, "X-Packet-Status", status_names(m.status));
  if (m.status & PRIVATE) put_plain_header(out, "Sensitivity", "Private");
  put_plain_header(out, "X-Packet-Key", hex32(m.key));
  put_plain_header(out, "MIME-Version", "1.0");
  put_plain_header(out, "Content-Type", "text/plain; charset=utf-8");
  put_plain_header(out, "Content-Transfer-Encoding", "8bit");
  out.put('\n');
}

}  // namespace pkt
