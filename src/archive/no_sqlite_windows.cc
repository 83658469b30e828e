/*
 * Defines the SQLite form and the search for the Windows build; both ignore their arguments and
 * return no_sqlite().
 */
#include "archive/no_sqlite.h"
#include "archive/search_command.h"
#include "archive/sqlite_form.h"

namespace pkt {

Result open_sqlite_form(const std::string&, const Cp437&, std::unique_ptr<ArchiveForm>&) {
  return no_sqlite();
}

Result search_archive(const std::string&, std::string_view, const SearchOptions&, const Cp437&,
                      Output&, Output&) {
  return no_sqlite();
}

}  // namespace pkt
