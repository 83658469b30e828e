/*
 * Runs pktdump stats by feeding every message into one StatsTally and printing its report only
 * once all input has been read. A single database argument goes through tally_database; otherwise
 * each packet is opened and walked message by message, unreadable messages reported on `problems`
 * and flushed after each packet. Any input that cannot run returns at once, before put_stats, so
 * `out` then receives nothing.
 */
#include "stats/stats_command.h"

#include <cstring>

#include "feed/conversation.h"
#include "feed/message_id.h"
#include "feed/packet_messages.h"
#include "stats/stats_database.h"
#include "forms/problem_line.h"
#include "keys/dos_date.h"
#include "platform/file.h"

namespace pkt {

namespace {

// Whether `path` is a file that begins as every SQLite database does.
bool is_database(const std::string& path) {
  static constexpr char kMagic[] = "SQLite format 3";  // and its NUL: 16 bytes
  File f;
  // A path that cannot be opened, or is shorter than 16 bytes, counts as a packet rather than a
  // database.
  if (open_existing(path, Access::kReadRegular, f)) return false;
  uint8_t head[sizeof kMagic];
  if (read_exact_at(f, 0, head, sizeof head)) return false;
  return std::memcmp(head, kMagic, sizeof kMagic) == 0;
}

// The ProblemSink callback: ctx is the `problems` Output given in tally_packet.
void write_problem(void* ctx, const Problem& p) {
  put_problem(*static_cast<Output*>(ctx), p, nullptr);
}

Result tally_packet(const std::string& arg, PairChoice choice, StatsTally& t,
                    Output& problems, Verdict& verdict) {
  Packet packet;
  if (Result r = open_packet(arg, choice, packet); r.cannot_run()) return r;
  PacketMessages messages(packet);
  PacketMessage m;
  const ProblemSink report = {write_problem, &problems};
  std::string date, hash;
  for (;;) {
    bool got = false;
    Result r = messages.next(m, got, report);
    if (r.cannot_run()) return r;
    // A bad message only marks the run as having problems; the loop goes on to the next message.
    if (r.verdict == Verdict::kProblems) verdict = Verdict::kProblems;
    if (!got) return {};
    const ArchiveMessage& f = m.fields;
    // A date that cannot be formatted is left empty, so the tally counts the message as undated.
    if (!format_packed_date(f.date, date)) date.clear();
    // Only a message with no subject to share is a conversation of its
    // own, named by its hash: the only one that needs it computed.
    hash = normalised_subject(f.subject).empty() ? message_hash(f) : std::string();
    t.add({f.conference, f.from, f.subject, hash, date, static_cast<int64_t>(f.text.size())});
  }
}

}  // namespace

Result stats_command(std::span<const std::string> args, PairChoice choice, bool monthly,
                     StatsForm form, const Cp437& cp, Output& out, Output& problems) {
  StatsTally t(monthly);
  Verdict verdict = Verdict::kAllWell;
  // Only a lone argument, paired by files, is even checked for being a database; several arguments
  // are always packets.
  if (args.size() == 1 && choice == PairChoice::kByFiles && is_database(args[0])) {
    if (Result r = tally_database(args[0], cp, t); r.cannot_run()) return r;
  } else {
    for (const std::string& arg : args) {
      Result r = tally_packet(arg, choice, t, problems, verdict);
      // Flushing after each packet puts its problems out before the next packet is read or an
      // error returns.
      problems.flush();
      if (r.cannot_run()) return r;
    }
  }
  put_stats(out, t, cp, form);
  return {verdict, {}};
}

}  // namespace pkt
