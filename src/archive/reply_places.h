// The parents of the archive's messages (messages.parent: the Message-ID
// of the message each answers, NULL for the first of a conversation),
// found by reply_parent.h among every message of its conversation that
// the archive holds. A conversation's parents are found again whenever it
// gains a message, so that a reply exported before the message it quotes
// is placed under it once that arrives; the same messages give the same
// parents whatever order their packets came in.
//
// What the search for parents matches a message by, its fingerprint, is
// kept beside it, made from its bytes as it goes in:
//   reply_prints(id INTEGER PRIMARY KEY, print BLOB), id the message's,
//   print little-endian 32-bit words: author, author_first, addressee,
//   intro, initials_all, initials_ends, first_initials, own_shift |
//   quoted_shift << 8, the number of own hashes, of quoted ones, then the
//   own hashes, then each quoted hash and its initials.
// So finding a conversation's parents again reads a kilobyte or so a
// message rather than its text. A message without one (an older archive,
// a row another program added) is fingerprinted from its texts turned
// back into the bytes of code page 437, and the print kept.
//
// Dates are ordered as the ISO date packed as a DOS date is, the packed
// date of a message from an older website's index being 0: the archive
// finds the parents export mbox does.
//
// Memory: one conversation at a time; each of its messages takes its
// hashes and names (ReplyMessage), and its fingerprint up to kPrintBytes
// for the conversation's messages together, taken earliest first; a
// message past that budget is placed by its names alone. Besides, up to
// kKnownBytes of the conversations placed in earlier packets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "archive/sqlite_db.h"
#include "feed/archive_message.h"
#include "feed/reply_parent.h"
#include "forms/cp437_bytes.h"
#include "platform/cp437.h"
#include "read/result.h"

namespace pkt {

constexpr const char* kReplyPrintsTable =
    "CREATE TABLE reply_prints(id INTEGER PRIMARY KEY, print BLOB NOT NULL);";

class ReplyPlaces {
 public:
  ReplyPlaces(const std::string& path, sqlite3* db) : path_(path), db_(db) {}

  // Keeps the fingerprint of the message M added as row ID, of
  // CONVERSATION, with MESSAGE_ID and DATE (ISO 8601; empty for none).
  Result keep(int64_t id, const ArchiveMessage& m, std::string_view conversation,
              std::string_view message_id, std::string_view date);
  // Finds again the parent of each message of CONVERSATION, writing those
  // that changed; inside the caller's transaction. `cp` turns the texts
  // of a message without a fingerprint back into bytes.
  Result place(std::string_view conversation, const Cp437& cp);
  // The same parents as place() gives, found again only where the
  // messages added as rows FIRST_NEW and later can change them: a
  // message's parent is chosen among the conversation's first message and
  // the kConsidered before it (reply_parent.h), so only a message with a
  // new one among those, or new itself, is placed again, and only the
  // fingerprints those look at are read. A conversation whose
  // fingerprints could pass kPrintBytes, where a new message takes budget
  // from the later ones, is placed whole.
  Result place_added(std::string_view conversation, int64_t first_new, const Cp437& cp);
  // What place_added() keeps of the conversations it placed (below) is
  // dropped: another connection wrote to the archive, or the packet it
  // was learnt in was undone.
  void forget();
  // A packet begins: what was placed before it may go first when too much
  // is kept; all of it when OTHERS_WROTE to the archive since the last.
  void begin_packet(bool others_wrote);
  // Every conversation of the archive, one after another.
  Result place_all(const Cp437& cp);

  static constexpr size_t kPrintBytes = size_t{32} << 20;
  // What is kept of the conversations placed, at most.
  static constexpr size_t kKnownBytes = size_t{16} << 20;

 private:
  Result fail(std::string_view what) const;
  Result keep_print(int64_t id, const std::string& blob);
  Result prepare_all();
  // The fingerprint of row ID made from its texts, and kept.
  Result print_texts(int64_t id, const Cp437& cp, ReplyPrint& p);
  // Writes PARENT (empty: none) as row ID's where it differs from WAS.
  Result set_parent(int64_t id, const std::string& parent, std::string_view was);

  // A message of a conversation as placed.
  struct Known {
    int64_t id = 0;
    std::string message_id, parent;  // parent empty for none
    ReplyMessage m;
    bool printed = false;  // m.print is the message's
  };
  using Conversation = std::vector<Known>;
  static size_t known_size(const Conversation& c);

  std::string path_;
  sqlite3* db_;
  // Each conversation placed in an earlier packet of this connection, with
  // every fingerprint and parent, while they fit kKnownBytes: a packet
  // that adds to it then reads none of its rows again, only its new
  // messages, which keep() notes in `added_`. Those placed in the latest
  // packet stay when the rest must go.
  std::map<std::string, Conversation, std::less<>> known_;
  std::map<std::string, Conversation, std::less<>> added_;
  std::set<std::string, std::less<>> placed_now_;
  size_t known_bytes_ = 0;
  SqliteStatement rows_, texts_, set_parent_, add_print_, next_conversation_;
  SqliteStatement order_, print_;
};

}  // namespace pkt
