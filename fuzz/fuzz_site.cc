// Arbitrary bytes as a packet, old or new, exported to a website by the
// export's own entry (export_packets, as `pktdump export html` runs it),
// into a folder made anew for each input. Input: byte 0 says which kind
// (bit 0 set: old), bytes 1 and 2 the pointer file's length (low first,
// modulo what follows); then the pointer file, then the line or body file.
// Checked on every input, against the messages the packet's reader gives:
//
// - Every message (by its hash, message_id.h) stands under its anchor on
//   exactly one conversation page (FOLDER/t/*.html) and at exactly one
//   lasting address, m/HHH.html#HASH, HHH the first digits of its hash.
// - Every relative link and source in every page leads to a file of the
//   site, and its fragment, if any, to an element of that page with the
//   same id. No link leaves the site but plain http(s) ones.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "export/export_command.h"
#include "feed/message_id.h"
#include "feed/packet_messages.h"
#include "fuzz_check.h"
#include "platform/cp437.h"

namespace {

namespace fs = std::filesystem;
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

void discard(void*, std::string_view) {}
void ignore_problem(void*, const Problem&) {}

std::string read_whole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  require(static_cast<bool>(in), "a page of the site can be read");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The values of every href="..." and src="..." of a page, entities undone.
std::vector<std::string> links_of(std::string_view page) {
  std::vector<std::string> links;
  for (std::string_view attr : {" href=\"", " src=\""}) {
    for (size_t at = page.find(attr); at != std::string_view::npos; at = page.find(attr, at)) {
      at += attr.size();
      const size_t end = page.find('"', at);
      require(end != std::string_view::npos, "an attribute's value is closed");
      std::string value(page.substr(at, end - at));
      for (const auto& [entity, c] : {std::pair{"&amp;", '&'}, std::pair{"&quot;", '"'},
                                     std::pair{"&#39;", '\''}, std::pair{"&lt;", '<'},
                                     std::pair{"&gt;", '>'}}) {
        for (size_t e = value.find(entity); e != std::string::npos; e = value.find(entity, e + 1)) {
          value.replace(e, std::string_view(entity).size(), 1, c);
        }
      }
      links.push_back(std::move(value));
    }
  }
  return links;
}

// How often each id="..." stands in a page.
std::map<std::string, int> ids_of(std::string_view page) {
  std::map<std::string, int> ids;
  constexpr std::string_view kId = " id=\"";
  for (size_t at = page.find(kId); at != std::string_view::npos; at = page.find(kId, at)) {
    at += kId.size();
    const size_t end = page.find('"', at);
    require(end != std::string_view::npos, "an id is closed");
    ++ids[std::string(page.substr(at, end - at))];
  }
  return ids;
}

// The hashes of the messages the packet's reader gives.
std::set<std::string> message_hashes(const std::string& base) {
  Packet packet;
  require(!open_packet(base, PairChoice::kByFiles, packet).cannot_run(), "the packet opens");
  PacketMessages messages(packet);
  PacketMessage m;
  std::set<std::string> hashes;
  for (;;) {
    bool got = false;
    require(!messages.next(m, got, {ignore_problem, nullptr}).cannot_run(),
            "the packet's files can be read");
    if (!got) return hashes;
    hashes.insert(message_hash(m.fields));
  }
}

void check_site(const fs::path& site, const std::set<std::string>& hashes) {
  std::map<fs::path, std::map<std::string, int>> ids;
  std::map<fs::path, std::vector<std::string>> links;
  for (const auto& e : fs::recursive_directory_iterator(site)) {
    if (!e.is_regular_file() || e.path().extension() != ".html") continue;
    const std::string page = read_whole(e.path());
    ids[e.path()] = ids_of(page);
    links[e.path()] = links_of(page);
  }

  // Each message once among the conversations, once among the addresses.
  std::map<std::string, int> in_conversations, at_addresses;
  for (const auto& [path, page_ids] : ids) {
    const fs::path folder = path.parent_path();
    const bool conversation =
        folder.filename() == "t" && folder.parent_path().parent_path() == site;
    const bool address = folder == site / "m";
    for (const auto& [id, n] : page_ids) {
      if (!hashes.count(id)) continue;
      if (conversation) in_conversations[id] += n;
      if (address) {
        require(path.filename() == id.substr(0, 3) + ".html",
                "a message's address is the page named by the first digits of its hash");
        at_addresses[id] += n;
      }
    }
  }
  for (const std::string& h : hashes) {
    require(in_conversations[h] == 1, "every message is on exactly one conversation page");
    require(at_addresses[h] == 1, "every message has exactly one lasting address");
  }

  for (const auto& [path, page_links] : links) {
    for (const std::string& link : page_links) {
      if (link.starts_with("http://") || link.starts_with("https://")) continue;
      require(link.find(':') == std::string::npos || link.find(':') > link.find_first_of("/#?"),
              "no link leaves the site but a plain http(s) one");
      require(!link.starts_with("/"), "no link leaves the site but a plain http(s) one");
      const size_t hash_at = link.find('#');
      std::string file = link.substr(0, std::min(hash_at, link.find('?')));
      const std::string fragment = hash_at == std::string::npos ? "" : link.substr(hash_at + 1);
      const fs::path target = file.empty() ? path : (path.parent_path() / file).lexically_normal();
      const auto rel = target.lexically_relative(site);
      require(!rel.empty() && *rel.begin() != "..", "no link leaves the site");
      require(fs::is_regular_file(target), "every relative link leads to a file of the site");
      if (fragment.empty()) continue;
      const auto page = ids.find(target);
      require(page != ids.end() && page->second.count(fragment),
              "every link's fragment leads to an element of its page");
    }
  }
}

void check_export(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const bool old = data[0] & 1;
  const size_t rest = size - 3;
  const size_t pointer_size = (data[1] | data[2] << 8) % (rest + 1);
  const std::string_view pointers(reinterpret_cast<const char*>(data) + 3, pointer_size);
  const std::string_view bodies(pointers.data() + pointer_size, rest - pointer_size);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(scratch)) fs::remove_all(e.path(), ec);
  require(!ec, "the scratch directory empties");
  put_file(old ? "P.PTO" : "P.PLP", pointers);
  put_file(old ? "P.DTO" : "P.PLD", bodies);
  const std::string base = scratch + "/P";
  const std::set<std::string> hashes = message_hashes(base);

  const std::string site = scratch + "/site";
  Output out, problems;
  out.write = discard;
  problems.write = discard;
  const std::vector<std::string> packets = {base};
  ExportTally tally;
  const Result r = export_packets(*export_form_named("html"), site, packets, ExportOptions{}, cp,
                                  out, problems, tally);
  if (r.cannot_run()) std::printf("export html: %s\n", r.error.c_str());
  require(!r.cannot_run(), "a packet that can be read exports");
  check_site(site, hashes);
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
