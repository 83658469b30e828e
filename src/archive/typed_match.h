// The SQL function by which a search looks for a word as typed
// (typed_word.h) in the texts of a message:
//
//   pkt_typed(WORD, PREFIX, TEXT...)
//
// is 1 when one of the TEXTs holds WORD (already folded) as a word, or as
// the beginning of one when PREFIX is 1; else 0. It lives on the
// connection it is made on, which one thread uses at a time.
#pragma once

struct sqlite3;

namespace pkt {

// False when SQLite could not make it (the reason in sqlite3_errmsg).
bool make_typed_match(sqlite3* db);

}  // namespace pkt
