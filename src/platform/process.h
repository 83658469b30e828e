// The process's own services, which each program sets up or asks for in
// its main(): its arguments, the guard made before any file is opened, the
// user's interrupt, and the standard output and error it writes to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file.h"
#include "platform/sys_error.h"

namespace pkt {

// The command-line arguments, as UTF-8 text, without the program's name.
// POSIX: argv as the shell split it. Windows: the wide command line split
// by the system's rules (CommandLineToArgvW, where double quotes may hold
// blanks) and carried to UTF-8, so that no name depends on the ANSI code
// page.
std::vector<std::string> command_arguments(int argc, char** argv);

// What a program makes sure of before it opens any file. POSIX: standard
// input, output and error that the caller left closed are opened on
// /dev/null. Otherwise the first files opened would take their numbers,
// and console lines or a stop message would be written into a packet. A
// write past the file size limit (RLIMIT_FSIZE) fails as on a full disk
// instead of ending the process by SIGXFSZ, so that the run stops with its
// status and stop message. Windows gives a file's handle no standard
// stream's place and has no such signal: nothing to do there.
SysError guard_process();

// Has every large block the process frees go back to the system at once.
// glibc otherwise raises its threshold for blocks of their own to the
// largest block freed so far, up to 32 MiB a thread, and keeps what is
// freed below it: threads that each held a page of a message of the
// largest size once would keep that memory to the end. Elsewhere nothing
// to do.
void return_large_blocks();

// How many files the process may hold open at once: the soft limit on its
// descriptors (RLIMIT_NOFILE) on POSIX. Windows sets its handles no such
// limit: SIZE_MAX.
size_t open_files_limit();

// The user's interrupt (Ctrl-C; on Windows also Ctrl-Break). It does not
// end the process: it is noted, and the program asks for it at the points
// where stopping leaves everything whole.
//
// Takes the interrupt from now on, replacing an inherited "ignore", and has
// a closed pipe fail a write rather than end the process.
void install_interrupt();

// As install_interrupt(), and the requests to end that come from elsewhere
// are taken as the interrupt too (SIGTERM, SIGHUP), for a program whose
// every stop must leave what it writes as it was.
void install_stop_signals();

// Whether the user has interrupted since install_interrupt().
bool interrupt_requested();

// Standard output and standard error. The bytes leave as they are given,
// with no line-end translation, so output redirected to a file or a pipe is
// the same bytes on every system.
//
// On Windows a stream that is a console is written as UTF-16
// (WriteConsoleW), so UTF-8 text shows as the characters it stands for
// whatever the console's code page; raw bytes still go to it unconverted,
// to be shown in the console's code page. Text is to be handed over in
// whole characters.
enum class StdStream { kOutput, kError };

enum class StreamText { kUtf8, kRawBytes };

SysError write_stream(StdStream stream, std::string_view bytes,
                      StreamText text = StreamText::kUtf8);

// Whether the process was given the stream: false when the caller left it
// closed (a shell's ">&-"). Asked before guard_process() opens it on
// /dev/null.
bool stream_is_open(StdStream stream);

// Whether the stream is a terminal (a console on Windows) rather than a
// file or a pipe: what is shown there may be laid out for the eye.
bool is_terminal(StdStream stream);

// The identity of the file the stream writes to, when it is a regular file
// (`is_file`); a terminal, a pipe or a device has none that matters.
SysError stream_file_id(StdStream stream, FileId& id, bool& is_file);

}  // namespace pkt
