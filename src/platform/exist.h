#pragma once

#include <string>

namespace pkt {

// The existence test done before each file is opened. A name exists when a
// directory entry of any type has it. When the exact name is missing, an
// entry of the same directory whose name equals it ignoring ASCII letter
// case is taken (the smallest in byte order if there are several), since
// packets copied from DOS media arrive as OLD.PTO or old.pto alike.
// Returns the name to open, or an empty string when nothing matches.
std::string find_existing(const std::string& name);

}  // namespace pkt
