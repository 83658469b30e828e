// Each message's text as the packet holds it, beside its lasting address:
// m/HHH/HASH.txt for the message of m/HHH.html#HASH. The bytes are those
// pktdump show --raw prints for the text: code page 437 as stored, each
// line-break mark a line end (LF), and a line end after a text that does
// not end in one. A message of an old packet is held as its conversion
// holds it (packet_messages.h), so its file is the text show --raw prints
// for the converted packet.
//
// The files of a shard are written with its page, and those of messages
// the shard no longer holds go then: a folder m/HHH/ holds the texts of
// its page's messages and nothing else.
#pragma once

#include <string>
#include <string_view>
#include <unordered_set>

#include "read/result.h"
#include "site/html_page_file.h"

namespace pkt {

// The folder of a shard's texts, from the site's top, and a text's file
// from the shard's page.
std::string raw_text_folder(std::string_view shard);
std::string raw_text_href(std::string_view hash);

// The text of the message `hash` (stored bytes, line-break marks) into
// `folder`, through `file`; `changed` tells whether the file was written.
Result write_raw_text(PageFile& file, const std::string& folder, std::string_view hash,
                      std::string_view text, bool& changed);

// The texts in `folder` of messages not in `kept` removed.
Result remove_other_raw_texts(const std::string& folder,
                              const std::unordered_set<std::string>& kept);

}  // namespace pkt
