/*
 * Keeps a table of each message's length in words, packed four bytes per message into blocks of
 * kWordsBlock entries, and reads it back. record_message_words walks messages_fts_docsize upward
 * from an id and decodes each row's counts with docsize_words. It rewrites each block it touches
 * whole through load_block and store_block, so entries it does not reach keep their old bytes.
 * MessageWordsReader holds one block copied in memory and fetches again only when an id falls in
 * another block. An entry of 0 means unknown; any other entry is the count plus one.
 */
#include "archive/message_words.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

namespace pkt {

namespace {

// Bytes per message; the header sizes copy_ as kWordsBlock * 4, so the two must agree.
constexpr size_t kEntry = 4;

// Finalizes on every return path; sqlite3_finalize on a null statement does nothing.
struct Statement {
  sqlite3_stmt* st = nullptr;
  ~Statement() { sqlite3_finalize(st); }
};

// Little-endian, the order record_message_words writes in: bytes 05 00 00 00 give 5, a message of
// four words.
uint32_t entry_at(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | static_cast<uint32_t>(at[1]) << 8 |
         static_cast<uint32_t>(at[2]) << 16 | static_cast<uint32_t>(at[3]) << 24;
}

// One block's entries read, changed and written back whole.
int load_block(sqlite3_stmt* read, int64_t block, std::string& bytes) {
  // Starts from all zeros, so a block with no row, or a shorter blob, leaves every entry it does
  // not cover unknown.
  bytes.assign(kWordsBlock * kEntry, '\0');
  sqlite3_reset(read);
  int rc = sqlite3_bind_int64(read, 1, block);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(read);
  // block is the primary key, so one row at most; a row counts as done.
  if (rc == SQLITE_ROW) {
    const auto* old = static_cast<const char*>(sqlite3_column_blob(read, 0));
    const size_t n = std::min(bytes.size(), static_cast<size_t>(sqlite3_column_bytes(read, 0)));
    if (n > 0) std::copy(old, old + n, bytes.begin());
    rc = SQLITE_DONE;
  }
  // Reset so the next call can bind again; no row (SQLITE_DONE) is success with an all-zero block.
  sqlite3_reset(read);
  return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

int store_block(sqlite3_stmt* write, int64_t block, const std::string& bytes) {
  sqlite3_reset(write);
  int rc = sqlite3_bind_int64(write, 1, block);
  if (rc == SQLITE_OK) {
    rc = sqlite3_bind_blob64(write, 2, bytes.data(), bytes.size(), SQLITE_STATIC);
  }
  if (rc == SQLITE_OK) rc = sqlite3_step(write);
  sqlite3_reset(write);
  // Only SQLITE_DONE counts as written; any other code is passed on, and SQLITE_OK there becomes
  // SQLITE_ERROR.
  return rc == SQLITE_DONE ? SQLITE_OK : rc == SQLITE_OK ? SQLITE_ERROR : rc;
}

}  // namespace

int64_t docsize_words(const uint8_t* at, size_t bytes) {
  // Seven bits a byte, the high bit set on all but the last; a ninth byte
  // gives all its eight.
  const uint8_t* end = at + bytes;
  int64_t words = 0;
  while (at < end) {
    uint64_t v = 0;
    int i = 0;
    // Bytes 81 00 trace as v = 1, then (1 << 7) | 0 = 128, with the loop ending on the clear high
    // bit.
    for (; at < end && i < 8; ++i) {
      const uint8_t b = *at++;
      v = (v << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
    if (i == 8 && at < end) v = (v << 8) | *at++;
    // A varint cut short at the end of the blob is still added as far as it was read.
    words += static_cast<int64_t>(v);
  }
  return words;
}

int record_message_words(sqlite3* db, int64_t from) {
  // All three statements are prepared before any row is read; a failure returns before the table
  // is touched.
  Statement rows, read, write;
  int rc = sqlite3_prepare_v2(db,
                              "SELECT id, sz FROM messages_fts_docsize WHERE id >= ?1 ORDER BY id",
                              -1, &rows.st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(db, "SELECT words FROM message_words WHERE block = ?1", -1, &read.st,
                            nullptr);
  }
  if (rc == SQLITE_OK) {
    rc = sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO message_words(block, words) VALUES (?1, ?2)",
                            -1, &write.st, nullptr);
  }
  if (rc == SQLITE_OK) rc = sqlite3_bind_int64(rows.st, 1, from);
  if (rc != SQLITE_OK) return rc;
  int64_t block = -1;
  std::string bytes;
  while ((rc = sqlite3_step(rows.st)) == SQLITE_ROW) {
    const int64_t id = sqlite3_column_int64(rows.st, 0);
    // A negative id would give a negative block and offset.
    if (id < 0) continue;
    // Rows arrive in id order, so each block is loaded and stored once; the block left is written
    // before the next is read.
    if (id / kWordsBlock != block) {
      if (block >= 0 && (rc = store_block(write.st, block, bytes)) != SQLITE_OK) return rc;
      block = id / kWordsBlock;
      if ((rc = load_block(read.st, block, bytes)) != SQLITE_OK) return rc;
    }
    const auto* sz = static_cast<const uint8_t*>(sqlite3_column_blob(rows.st, 1));
    const int64_t words = docsize_words(sz, static_cast<size_t>(sqlite3_column_bytes(rows.st, 1)));
    // A length past what an entry holds stays unknown.
    const uint64_t entry = words >= 0 && words < 0xFFFFFFFF ? static_cast<uint64_t>(words) + 1 : 0;
    // Id 2050 lands in block 2 at byte (2050 % 1024) * 4 = 8.
    const size_t at = static_cast<size_t>(id % kWordsBlock) * kEntry;
    for (size_t i = 0; i < kEntry; ++i) bytes[at + i] = static_cast<char>((entry >> (8 * i)) & 0xFF);
  }
  // An error mid-walk returns without storing the block in hand; blocks stored before it stay
  // written.
  if (rc != SQLITE_DONE) return rc;
  // With no rows at or above `from`, nothing is written.
  return block >= 0 ? store_block(write.st, block, bytes) : SQLITE_OK;
}

MessageWordsReader::~MessageWordsReader() { sqlite3_finalize(block_); }

// Looks for the table in sqlite_master; without it, block_ stays null and words() reports every id
// unknown.
int MessageWordsReader::open(sqlite3* db) {
  Statement table;
  int rc = sqlite3_prepare_v2(db,
                              "SELECT 1 FROM sqlite_master WHERE name = 'message_words'"
                              " AND type = 'table'",
                              -1, &table.st, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(table.st);
  if (rc == SQLITE_DONE) return SQLITE_OK;
  if (rc != SQLITE_ROW) return rc;
  return sqlite3_prepare_v2(db, "SELECT words FROM message_words WHERE block = ?1", -1, &block_,
                            nullptr);
}

// Ids 1500 and then 1501 share block 1, so only the first call steps the statement.
int64_t MessageWordsReader::words(int64_t id, int& rc) {
  rc = SQLITE_OK;
  if (!block_ || id < 0) return -1;
  if (id / kWordsBlock != held_) {
    held_ = id / kWordsBlock;
    // held_ is set and size_ cleared first, so a block with no row is not asked for again and
    // reads as all unknown.
    size_ = 0;
    sqlite3_reset(block_);
    if ((rc = sqlite3_bind_int64(block_, 1, held_)) != SQLITE_OK) return -1;
    rc = sqlite3_step(block_);
    if (rc == SQLITE_ROW) {
      // Copied: the row's bytes last only until the statement moves.
      size_ = std::min(sizeof copy_, static_cast<size_t>(sqlite3_column_bytes(block_, 0)));
      const auto* blob = static_cast<const uint8_t*>(sqlite3_column_blob(block_, 0));
      if (size_ > 0) std::copy(blob, blob + size_, copy_);
      rc = SQLITE_OK;
    } else if (rc == SQLITE_DONE) {
      rc = SQLITE_OK;
    } else {
      // held_ = -1 makes the next call try this block again; rc carries the error.
      held_ = -1;
      return -1;
    }
    sqlite3_reset(block_);
  }
  const size_t at = static_cast<size_t>(id % kWordsBlock) * kEntry;
  // An id past the end of the stored blob is unknown.
  if (at + kEntry > size_) return -1;
  const uint32_t entry = entry_at(copy_ + at);
  return entry == 0 ? -1 : static_cast<int64_t>(entry) - 1;
}

}  // namespace pkt
