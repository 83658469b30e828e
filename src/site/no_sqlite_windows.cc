/*
 * Gives this build no HTML site: open_html_form answers with no_sqlite()'s result.
 */
#include "archive/no_sqlite.h"
#include "site/html_site.h"

namespace pkt {

Result open_html_form(const std::string&, const Cp437&, Output&,
                      std::unique_ptr<ArchiveForm>&) {
  return no_sqlite();
}

}  // namespace pkt
