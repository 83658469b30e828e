// pktdump export sqlite: the messages as rows of the SQLite archive
// (sqlite_archive.h).
#pragma once

#include <memory>
#include <string>

#include "feed/archive_form.h"
#include "platform/cp437.h"
#include "read/result.h"

namespace pkt {

// The database at `path`, made with its schema when it is new; each packet
// is one transaction. In a build without SQLite, cannot run.
Result open_sqlite_form(const std::string& path, const Cp437& cp,
                        std::unique_ptr<ArchiveForm>& form);

}  // namespace pkt
