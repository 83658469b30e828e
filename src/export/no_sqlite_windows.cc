// The Windows build has no SQLite: the database's commands say so.
#include "export/archive_form.h"
#include "export/search_command.h"
#include "export/stats_database.h"

namespace pkt {

namespace {

// Each database entry point below returns this one kCannotRun result and ignores its arguments, so
// outputs such as the unique_ptr and StatsTally stay as the caller left them.
Result no_sqlite() {
  return {Verdict::kCannotRun,
          "this build has no SQLite: export sqlite, export html, search and stats of a "
          "database are not in it"};
}

}  // namespace

// Nothing is opened or created before the failure.
Result open_sqlite_form(const std::string&, const Cp437&, std::unique_ptr<ArchiveForm>&) {
  return no_sqlite();
}

Result open_html_form(const std::string&, const Cp437&, SiteSearch, Output&,
                      std::unique_ptr<ArchiveForm>&) {
  return no_sqlite();
}

Result search_archive(const std::string&, std::string_view, const SearchOptions&, const Cp437&,
                      Output&) {
  return no_sqlite();
}

Result tally_database(const std::string&, const Cp437&, StatsTally&) { return no_sqlite(); }

}  // namespace pkt
