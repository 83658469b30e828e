// What the fuzz targets share. A broken property ends the process with
// abort(), which libFuzzer reports as a finding and saves the input that
// broke it; assert() would not do, since NDEBUG builds drop it.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "formats/bytes.h"
#include "read/text_match.h"

namespace pkt::fuzz {

// The message goes to standard output: the fuzz runs discard standard
// error, which in-process conversions use as their console.
[[noreturn]] inline void broken(const char* property) {
  std::printf("broken property: %s\n", property);
  std::fflush(stdout);
  std::abort();
}

inline void require(bool holds, const char* property) {
  if (!holds) broken(property);
}

// A directory of this process's own for the files each input writes, in
// memory where there is a tmpfs for it, removed when the process exits. A
// finding aborts the process and leaves it behind, with the failing input's
// files in it.
inline std::string make_scratch_directory() {
  static std::string made;
  const char* tmpdir = std::getenv("TMPDIR");
  const std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                           : tmpdir && *tmpdir            ? tmpdir
                                                          : "/tmp";
  std::string tmpl = base + "/pktfuzz.XXXXXX";
  require(mkdtemp(tmpl.data()) != nullptr, "a scratch directory can be made");
  made = tmpl;
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(made, ec);
  });
  return made;
}

// Whether a decoded body is `text` (the message's lines joined) with no
// change but those the converter makes: character 255 a blank outside coded
// runs, blanks right before a line-break mark dropped.
inline bool gives_back(std::string_view decoded, std::string_view text) {
  bool pulled = false;
  TextMatch m;
  struct Source {
    std::string_view text;
    bool& pulled;
  } source{text, pulled};
  m.old = {[](void* ctx, std::span<const uint8_t>& line) {
             auto& src = *static_cast<Source*>(ctx);
             if (src.pulled) return false;
             src.pulled = true;
             line = as_bytes(src.text);
             return true;
           },
           &source};
  match_text(m, as_bytes(decoded));
  finish_match(m);
  return !m.differs;
}

}  // namespace pkt::fuzz
