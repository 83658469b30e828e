// pktdump search DB QUERY: the messages of an exported database that match
// QUERY (SQLite FTS5 syntax: words, "a phrase", AND, OR, NOT, prefix*,
// subject:word), best match first, newest first among equals.
//
// One line per message, the packet it was exported from, quoted, and then
// the message as list writes it (list.h), its number in that packet:
//
//   "/home/me/NEW"  3  1994-03-14 09:26:52  "Alice"  "All"  "Hello"  "GENERAL"  PRIVATE  120 bytes
//
// With JSON, list's members with "packet" first.
#pragma once

#include <string>
#include <string_view>

#include "dump/output.h"
#include "platform/cp437.h"
#include "read/result.h"

namespace pkt {

// In a build without SQLite, cannot run.
Result search_archive(const std::string& db, std::string_view query, const Cp437& cp,
                      bool json, Output& out);

}  // namespace pkt
