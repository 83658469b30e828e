// Standard output and standard error. The bytes leave as they are given,
// with no line-end translation, so output redirected to a file or a pipe is
// the same bytes on every system.
//
// On Windows a stream that is a console is written as UTF-16
// (WriteConsoleW), so UTF-8 text shows as the characters it stands for
// whatever the console's code page; raw bytes still go to it unconverted,
// to be shown in the console's code page. Text is to be handed over in
// whole characters.
#pragma once

#include <string_view>

#include "platform/file.h"
#include "platform/sys_error.h"

namespace pkt {

enum class StdStream { kOutput, kError };

enum class StreamText { kUtf8, kRawBytes };

SysError write_stream(StdStream stream, std::string_view bytes,
                      StreamText text = StreamText::kUtf8);

// Whether the process was given the stream: false when the caller left it
// closed (a shell's ">&-"). Asked before guard_process() opens it on
// /dev/null (startup.h).
bool stream_is_open(StdStream stream);

// Whether the stream is a terminal (a console on Windows) rather than a
// file or a pipe: what is shown there may be laid out for the eye.
bool is_terminal(StdStream stream);

// The identity of the file the stream writes to, when it is a regular file
// (`is_file`); a terminal, a pipe or a device has none that matters.
SysError stream_file_id(StdStream stream, FileId& id, bool& is_file);

}  // namespace pkt
