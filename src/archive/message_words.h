// Each message's length in words, packed where a search reads it at
// little cost:
//
//   message_words(block INTEGER PRIMARY KEY, words BLOB NOT NULL)
//
// Block B holds the messages of ids B * kWordsBlock to B * kWordsBlock +
// kWordsBlock - 1, four bytes each (little-endian): 0 for a message it
// does not know, else its words in all indexed columns together, plus one.
// The index's own table of lengths (messages_fts_docsize) answers the same
// question a row at a time, a search of its tree or a step of a statement
// each; a common word's ranking spent most of its time there. This one is
// read a block (4 KiB) at a time.
//
// The export keeps it: each packet's rows as the packet is indexed, all
// rows when an archive without it is first opened for writing. A row
// added by another writer (a website's store adds its own) is not in it,
// and whoever reads it asks messages_fts_docsize for that row instead.
#pragma once

#include <cstddef>
#include <cstdint>

struct sqlite3;
struct sqlite3_stmt;

namespace pkt {

constexpr int64_t kWordsBlock = 1024;

constexpr const char* kMessageWordsTable =
    "CREATE TABLE message_words(block INTEGER PRIMARY KEY, words BLOB NOT NULL)";

// The words of a row of messages_fts_docsize: the sum of its column
// counts, SQLite varints.
int64_t docsize_words(const uint8_t* sz, size_t bytes);

// Records the lengths of the messages of ids `from` and above, as the
// index holds them; an SQLite result code.
int record_message_words(sqlite3* db, int64_t from);

// Reads the table for rows that come in rising order of id, mostly, a
// block held at a time.
class MessageWordsReader {
 public:
  MessageWordsReader() = default;
  MessageWordsReader(const MessageWordsReader&) = delete;
  MessageWordsReader& operator=(const MessageWordsReader&) = delete;
  ~MessageWordsReader();

  // An SQLite result code; with no table, SQLITE_OK and every row unknown.
  int open(sqlite3* db);

  // The words of message `id`, or -1 when the table does not know them;
  // `rc` an SQLite result code.
  int64_t words(int64_t id, int& rc);

 private:
  sqlite3_stmt* block_ = nullptr;  // SELECT words ... WHERE block = ?1
  int64_t held_ = -1;              // the block in `bytes_`
  size_t size_ = 0;                // its bytes
  uint8_t copy_[kWordsBlock * 4] = {};
};

}  // namespace pkt
