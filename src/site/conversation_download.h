// A conversation of the website as an mbox to download, FOLDER/t/HASH.mbox.gz
// beside its page, compressed (gzip_stream.h), for the site's size: the
// bytes pktdump export mbox writes for the same
// messages (mbox.h), in the order they went into the site, with their
// Message-IDs, and In-Reply-To: and References: from the reply tree of
// every message of the conversation the site holds (reply_tree.h).
//
// The messages are read from the site's index: the fields the pages show,
// the stored text, and from the archive's row of the message its key,
// packed date, date as stored and conference name, which the archive
// keeps in UTF-8 and which go back to their bytes through the code page
// table (every byte has its own character there). The separator of a
// message with no real date takes 1970's first moment rather than the
// time of the export, so that the file is the same from export to export
// and from site to site (export mbox writes the time of its export there).
//
// The messages are read twice, once for the tree and once to write them:
// memory is the tree's (reply_tree.h) and one message's, however long the
// conversation.
#pragma once

#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "read/result.h"
#include "site/site_pages.h"

namespace pkt {

// The download's file name, beside the conversation's page.
std::string conversation_download_name(std::string_view conversation);

// The mbox of the conversation `conversation` in `folder`, through `w`.
Result render_conversation_download(PageWriter& w, const std::string& dir, const Cp437& cp,
                                    const std::string& folder, std::string_view conversation);

}  // namespace pkt
