// Conversations: the messages of one conference under one subject, replies
// included. Mail readers thread by References:, so every exported message
// names its conversation by an id computed from its own fields alone; no
// state is kept between exports, and packets exported one at a time, in any
// order, thread the same.
#pragma once

#include <string>
#include <string_view>

namespace pkt {

// SUBJECT (stored code page 437 bytes) without its reply prefixes ("Re:",
// "RE:", "Re^2:", "Re[2]:", "Re :", repeated as often as they come), blanks
// collapsed and trimmed, letters folded to lower case, code page 437's
// accented and Greek capitals too.
std::string normalised_subject(std::string_view subject);

// Whether SUBJECT begins with a reply prefix.
bool has_reply_prefix(std::string_view subject);

// 32 lower-case hexadecimal digits naming the conversation of a message of
// CONFERENCE under SUBJECT. A message whose subject normalises to nothing
// shares no conversation: it is named by its own MESSAGE_HASH.
std::string conversation_hash(std::string_view conference, std::string_view subject,
                              std::string_view message_hash);

// "<HASH.conversation@pktconv.invalid>", the id that References: names.
std::string conversation_id(std::string_view conversation_hash);

}  // namespace pkt
