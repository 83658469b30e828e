// Base paths: a command-line argument made into the path that the four
// files of a pair are named by (the path followed by an extension).
//
// Two rules live here as pure functions, compiled and tested on every
// system: the POSIX one and the DOS one of the original (drive letters,
// backslashes, upper case) with long names. Which of them a build uses is
// the platform layer's choice, behind base_path_of_argument().
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pkt {

// The base path the running system forms from a command-line argument; an
// empty argument gives the current directory with an empty name. POSIX:
// form_base_path against the current directory. Windows: form_dos_base_path
// against the current drive and its directories.
std::string base_path_of_argument(std::string_view arg);

// POSIX rule. Forms the base path of a packet from a command-line argument:
// made absolute against `cwd`, "." dropped, ".." dropping the component
// before it (never above the root), and the extension, from the first dot of
// the last component on, cut off. Letter case and length stay as typed. The
// four files of a pair are this path followed by their extensions; an
// empty argument gives the current directory with an empty name.
std::string form_base_path(std::string_view arg, std::string_view cwd);

// The current directory of a drive (an upper-case letter), as a path below
// the drive's root without drive, leading or trailing backslash ("MAIL\IN",
// "" for the root), or nullopt when it cannot be obtained.
using DriveDirectory = std::function<std::optional<std::string>(char drive)>;

// DOS rule, as the converter formed base paths on MS-DOS, with the long
// names of Windows: nothing is cut, and the forward slash separates
// components like the backslash (the result shows backslashes).
//   1. A second character ':' makes the first the drive (a-z upper-cased);
//      otherwise `current_drive` and a colon are put in front.
//   2. When nothing follows the drive, or what follows does not begin with
//      a separator, the drive's current directory is put after the colon
//      ("\" alone when it is the root or cannot be obtained).
//   3. Every letter a-z becomes A-Z; "." components are dropped, ".." drops
//      the component before it, never going above the drive's root; a
//      trailing backslash stays; wildcard characters pass unchanged.
//   4. The directory part (up to the last backslash) and the name part (up
//      to the first dot of the rest) are joined; the extension is dropped.
// Nothing here touches the system: the drive's directories come from
// `directory_of`.
std::string form_dos_base_path(std::string_view arg, char current_drive,
                               const DriveDirectory& directory_of);

}  // namespace pkt
