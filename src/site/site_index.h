// The index of a website (html_site.h), in its folder: what the site
// holds and what its pages need, written as the messages go in and read
// as the pages are written (page_scheduler.h).
//
// A conference is the messages whose conference names fold alike
// (name_fold.h: "GENERAL", "general" and " General " are one), shown by
// the spelling most of them use, blanks at either end aside, and of
// spellings used as often the one that sorts first in bytes: the same
// messages give the same name whatever their order. Messages of no
// conference (an empty name, or blanks alone) are one conference, shown
// as "(no conference)".
//
// FOLDER is the folded name's ASCII letters and digits (at most 24), a
// dash, and 8 digits of the SHA-256 of the folded name ("conference-..."
// for a name with none of them): safe in a URL, and the same for the same
// conference in every site. Where another conference holds that folder
// already, "-2", "-3"... follows. A folder, once given, is kept in the
// index, and stays the conference's in every later export.
//
// The index is an archive (sqlite_archive.h, user_version 4): its packets,
// messages and messages_fts, written by SqliteArchive as export sqlite
// writes them, so that search and stats read a site as they read an
// archive. Beside them, keyed by the archive's row ids, what the pages
// need:
//   conferences(fold PRIMARY KEY, name, folder UNIQUE, dirty): fold the
//                 folded name, name the shown one
//   conference_names(fold, name, count): each spelling (blanks at either
//                 end trimmed) and how many messages use it
//   conversations(hash PRIMARY KEY, conference, subject, first_date,
//                 last_date, count, newer, older, dirty): newer and older
//                 the conversations that began just after and before it
//                 in its conference (by first_date, the undated last,
//                 ties by hash), as its page names them
//   site_messages(id, hash UNIQUE, conversation, conference, month, date,
//            stored_date, from_name, to_name, subject, node1, node2, node3,
//            status, author), conference the folded name, author the
//            folded from_name: authors are counted by it, each shown by
//            the spelling most of its messages use (ties: the first in
//            bytes), in a conversation's list by the first message's
//   texts(id, text), the text of the message with the same id
//   dirty_months(conference, month), dirty_shards(shard)
//   authors(fold PRIMARY KEY, file UNIQUE, dirty): each author (the
//            folded from_name, as site_messages.author), the name its
//            pages go by (url_name.h, "author-..." for a name with no
//            letter or digit, "-2"... where taken), kept as conferences'
//            folders are, and whether an export since its pages were
//            written gave it messages
// Names and texts are kept here as the stored code page 437 bytes, which
// the pages render, beside the archive's UTF-8: rendered from the bytes,
// the pages need no way back from UTF-8, and stay as they were. Dates are
// ISO 8601. Each packet's messages go in one transaction, the archive's,
// and mark what they change dirty; the pages are then written from the
// index (site_pages.h), only those a mark names, several at once by
// threads of their own, and once they are all on the disk the marks are
// cleared in one transaction. An export that stops
// leaves the marks, so the next one writes what is left; the pages already
// there work meanwhile, and each is replaced whole.
//
// An index of an earlier version is brought to this one in place, in one
// transaction, by the first export into it. Versions 1 to 3 held the
// site's tables alone (site_messages was messages, and version 3 of the
// site's tables is told from version 3 of the archive by its tables): the
// archive's tables are made and filled from its messages. Version 1 held
// the texts in the messages' rows; version 2 grouped conferences by their
// ASCII letters alone, blanks kept, so that names conversations held for
// one could be two conferences, one without conversations, and counted
// authors by their bytes. Its conferences are grouped again, each keeping
// the folder of the old group with the most messages, and its
// conversations made again from the messages, so that every page is
// written anew. An index found to hold messages the pages cannot place
// (in no conference or conversation it knows) is said on standard error
// and mended the same way. An index without the authors table (from
// before authors had pages of their own) gets it, every author in it and
// marked, in one transaction. An index of version 3 that is an archive
// already gains the messages' parents (sqlite_archive.h), and every
// conversation's page is written again, its replies nested; so does one
// whose archive's tables are made from the site's.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "archive/sqlite_archive.h"
#include "archive/sqlite_db.h"
#include "feed/archive_message.h"
#include "forms/output.h"
#include "platform/cp437.h"
#include "platform/file.h"
#include "read/result.h"
#include "site/html_chart.h"
#include "site/html_site.h"
#include "site/site_pages.h"
#include "site/site_search_index.h"

namespace pkt {

// A conference whose pages are marked to be written.
struct SiteConference {
  std::string fold, name, folder;
};

// An author whose pages are marked to be written: the folded name
// (site_messages.author) and the name its pages' files go by.
struct SiteAuthor {
  std::string fold, file;
};

class SiteIndex {
 public:
  // The index of the site in `dir`; `cp` shows the dates stored as text,
  // and what it mends is said to `problems`.
  SiteIndex(const std::string& dir, const Cp437& cp, Output& problems);

  // Opens the index, made where missing and brought to this version where
  // older; refuses a database that is not a site index.
  Result open();

  // One transaction a packet, the archive's (sqlite_archive.h).
  Result begin_packet(std::string_view path, std::string_view kind);
  // `number` and `size` as the archive keeps them; `added` is false for a
  // message there from an earlier export.
  Result add(const ArchiveMessage& m, int64_t number, int64_t size, bool& added);
  Result end_packet();

  const std::string& path() const { return path_; }
  sqlite3* db() const { return db_; }

  // The marks, for the pages.
  Result dirty_conferences(std::vector<SiteConference>& out);
  Result dirty_shards(std::vector<std::string>& out);
  Result dirty_months(std::string_view fold, std::vector<std::string>& out);
  // In the order of their folded names.
  Result dirty_authors(std::vector<SiteAuthor>& out);
  // A conference's conversations, and its messages a month, undated last.
  Result conversation_count(std::string_view fold, int64_t& count);
  Result months(std::string_view fold, std::vector<ChartBar>& out);
  // Hands `visit` each conversation of the conference, newest activity
  // first, with the conversations that began just before and after it,
  // and whether its page is to be written: the conversation is new, has
  // new messages, or has other neighbours than its page names.
  using ConversationVisit = std::function<Result(const Conversation&, bool write)>;
  Result walk_conversations(std::string_view fold, const ConversationVisit& visit);

  // Hands `each` the messages from the `first`th on (0 the first ever
  // added), in the order they were added, as the search index takes them.
  Result search_rows(int64_t first, const std::function<Result(const SearchRow&)>& each);

  // Marks every address page, for a site whose address pages are of an
  // earlier kind.
  Result mark_all_shards();

  // The pages the marks named are on the disk: the marks go, in one
  // transaction; those of the address pages when `shards`.
  Result clear_marks(bool shards);

 private:
  Result fail(std::string_view what) const;
  Result exec(const char* sql, std::string_view what);
  Result prepare(const char* sql, SqliteStatement& st);
  Result step(sqlite3_stmt* st, bool& row);
  Result done(sqlite3_stmt* st);

  Result check_tables(int version, bool archive);
  Result upgrade(int version, bool archive);
  Result place_unplaced();
  Result add_conference(const std::string& fold);
  Result name_conference(const std::string& fold);
  Result name_conferences();
  Result mark_conference(std::string_view fold);
  Result add_authors_table();
  Result add_author(const std::string& fold);
  // Whether the mark `kind` + `name` + `more` is new in this export; when
  // it is, it is kept.
  bool first_mark(char kind, std::string_view name, std::string_view more = {});

  std::string dir_;
  std::string path_;
  const Cp437& cp_;
  Output& problems_;
  // The connection is the archive's; the statements below go before it.
  SqliteArchive archive_;
  sqlite3* db_ = nullptr;
  SqliteStatement add_message_, add_conversation_, add_month_, add_shard_, add_text_;
  // The index file as SQLite writes it, for the hint that has the system
  // start writing what SQLite has written so far every kHintBytes of text,
  // so that the flush at the end of a packet finds less to wait for. Not
  // open where the file could not be opened: the hint is only a hint.
  File index_file_;
  int64_t unhinted_ = 0;
  // Whether this packet's messages go into an index that has none yet:
  // its rows then go in without the indexes kIndexes makes from them once
  // at the end of the packet.
  bool loading_ = false;
  // The marks made in this export ("c" conference, "m" month and
  // conference, "a" author): as many as the pages they name. The address pages' marks
  // are bits, one for each page, looked up for every message.
  std::unordered_set<std::string> marked_;
  std::bitset<size_t{1} << (4 * kShardDigits)> shard_marked_;
  std::string mark_;  // the mark a message would make, built here
  std::string iso_, month_;  // the message's date and month, in add
  // The spellings of the conference names of this packet's new messages
  // (fold, name without blanks at either end), and how many messages use
  // each: they go into conference_names at the end of the packet.
  std::map<std::pair<std::string, std::string>, int64_t> spellings_;
};

}  // namespace pkt
