// The Message-ID of an exported message: "<" 32 hexadecimal digits
// "@pktconv.invalid>", the first 128 bits of a SHA-256 over what makes the
// message itself: its header fields and its decoded text, not where its
// body lies nor how its date is shown. The same message gets the same id
// from any export of any packet that holds it, so a second export can tell
// it is already there; two messages with equal 32-bit keys still differ.
#pragma once

#include <string>

#include "feed/archive_message.h"

namespace pkt {

// The 32 hexadecimal digits alone (lower case), also the Maildir file name;
// m.hash where it is given.
std::string message_hash(const ArchiveMessage& m);

// "<HASH@pktconv.invalid>"
std::string message_id(const ArchiveMessage& m);
std::string message_id_of_hash(std::string_view hash);

}  // namespace pkt
