// Arbitrary bytes as a packet, old or new, exported to mbox text by the
// export's own reader and writer, and the text read back as a mail reader
// reads it. Input: byte 0 says which kind (bit 0 set: old), bytes 1 and 2
// the pointer file's length (low first, modulo what follows); then the
// pointer file, then the line or body file. Checked on every input:
//
// - The mbox holds one message per message the reader gave, each begun by
//   a separator line "From ADDRESS DATE", and no other line begins with
//   "From ": a body line that did is quoted.
// - Taking one ">" from every line that begins ">*From " gives back each
//   message exactly as it is written alone (mboxrd reads back exactly), and
//   each ends in an empty line.
// - Each message's header lines are "Name: value" or a continuation, of
//   printable ASCII only (no raw control character, no 8-bit byte), ended
//   by an empty line; there is exactly one Message-ID, the message's own.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "mail/mail_message.h"
#include "mail/mbox.h"
#include "feed/message_id.h"
#include "feed/packet_messages.h"
#include "fuzz_check.h"
#include "platform/cp437.h"

namespace {

using namespace pkt;
using fuzz::require;

std::string scratch;  // a directory of this process's own
Cp437 cp;

void put_file(const std::string& name, std::string_view bytes) {
  const std::string path = scratch + "/" + name;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0, "the scratch directory takes files");
  require(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the scratch directory takes files");
  close(fd);
}

void to_string(void* ctx, std::string_view bytes) {
  static_cast<std::string*>(ctx)->append(bytes);
}

void ignore_problem(void*, const Problem&) {}

// Lines of `text`, each with its line end; the last may have none.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const size_t n = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

bool is_quoted_from(std::string_view line) {
  size_t i = 0;
  while (i < line.size() && line[i] == '>') ++i;
  return i > 0 && line.substr(i).starts_with("From ");
}

// The header block of a message written alone: its lines up to the empty
// line, well formed, with one Message-ID and that one `id`.
void check_headers(std::string_view message, const std::string& id) {
  int ids = 0;
  bool ended = false;
  bool first = true;
  for (std::string_view line : lines_of(message)) {
    require(line.ends_with('\n'), "a header line ends in a line end");
    line.remove_suffix(1);
    if (line.empty()) {
      ended = true;
      break;
    }
    for (char c : line) {
      const auto b = static_cast<uint8_t>(c);
      require(b >= 32 && b < 127, "a header holds printable ASCII only");
    }
    if (line[0] == ' ' || line[0] == '\t') {
      require(!first, "a continuation follows a header line");
      continue;
    }
    first = false;
    const size_t colon = line.find(':');
    require(colon != std::string_view::npos && colon > 0, "a header line has a name");
    for (char c : line.substr(0, colon)) {
      require(c != ' ', "a header's name holds no blank");
    }
    if (line.substr(0, colon) == "Message-ID") {
      ++ids;
      require(line == "Message-ID: " + id, "the Message-ID is the message's own");
    }
  }
  require(ended, "the header ends in an empty line");
  require(ids == 1, "exactly one Message-ID");
}

void check_mbox(std::string_view mbox, const std::vector<std::string>& alone,
                const std::vector<std::string>& ids) {
  // The messages, split at the separators.
  std::vector<std::string> found;
  for (std::string_view line : lines_of(mbox)) {
    if (line.starts_with("From ")) {
      found.emplace_back();
      require(line.ends_with('\n') && line.find(' ', 5) != std::string_view::npos,
              "a separator is From, an address and a date");
      continue;
    }
    require(!found.empty(), "the mbox begins with a separator");
    found.back() += is_quoted_from(line) ? line.substr(1) : line;
  }
  require(found.size() == alone.size(), "one message per message read");
  for (size_t i = 0; i < found.size(); ++i) {
    require(found[i] == alone[i] + "\n", "unquoting gives back the message and an empty line");
    check_headers(alone[i], ids[i]);
  }
}

void check_export(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const bool old = data[0] & 1;
  const size_t rest = size - 3;
  const size_t pointer_size = (data[1] | data[2] << 8) % (rest + 1);
  const std::string_view pointers(reinterpret_cast<const char*>(data) + 3, pointer_size);
  const std::string_view bodies(pointers.data() + pointer_size, rest - pointer_size);
  for (const char* name : {"P.PTO", "P.DTO", "P.PLP", "P.PLD"}) {
    unlink((scratch + "/" + name).c_str());
  }
  put_file(old ? "P.PTO" : "P.PLP", pointers);
  put_file(old ? "P.DTO" : "P.PLD", bodies);

  Packet packet;
  require(!open_packet(scratch + "/P", PairChoice::kByFiles, packet).cannot_run(),
          "the packet opens");
  PacketMessages messages(packet);
  PacketMessage m;
  std::string mbox;
  Output to_mbox;
  to_mbox.write = to_string;
  to_mbox.ctx = &mbox;
  std::vector<std::string> alone, ids;
  for (;;) {
    bool got = false;
    require(!messages.next(m, got, {ignore_problem, nullptr}).cannot_run(),
            "the packet's files can be read");
    if (!got) break;
    ids.push_back(message_id(m.fields));
    put_mbox_message(to_mbox, m.fields, ids.back(), cp,
                     {true, Escapes::kDrop, "Thu Dec 17 21:40:00 2026"});
    std::string text;
    Output to_text;
    to_text.write = to_string;
    to_text.ctx = &text;
    put_mail_message(to_text, m.fields, ids.back(), cp);
    to_text.flush();
    alone.push_back(std::move(text));
  }
  to_mbox.flush();
  check_mbox(mbox, alone, ids);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  require(!load_cp437(cp), "code page 437 can be loaded");
  scratch = pkt::fuzz::make_scratch_directory();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  check_export(data, size);
  return 0;
}
