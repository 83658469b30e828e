/*
 * Writes each message's stored text to its own .txt file beside its shard's page, and deletes the
 * .txt files of messages the shard no longer holds. write_raw_text streams the text into the
 * PageFile in 64 KiB pieces, turning line-break marks into LF and spilling after each piece; the
 * file's end then reports whether it changed. remove_other_raw_texts lists the folder first and
 * removes files only after the listing ends.
 */
#include "site/raw_texts.h"

#include <vector>

#include "formats/body_stream.h"
#include "platform/directory.h"
#include "site/site_pages.h"

namespace pkt {

namespace {

constexpr std::string_view kSuffix = ".txt";

}  // namespace

std::string raw_text_folder(std::string_view shard) { return "m/" + std::string(shard); }

// The href is relative to the shard's page, so the folder is just the hash's first kShardDigits
// characters.
std::string raw_text_href(std::string_view hash) {
  return std::string(hash.substr(0, kShardDigits)) + "/" + std::string(hash) +
         std::string(kSuffix);
}

Result write_raw_text(PageFile& file, const std::string& folder, std::string_view hash,
                      std::string_view text, bool& changed) {
  // If begin_site_page cannot run, `changed` stays false.
  changed = false;
  if (Result r = begin_site_page(file, folder + "/" + std::string(hash) + std::string(kSuffix));
      r.cannot_run()) {
    return r;
  }
  constexpr size_t kPiece = 64 * 1024;
  for (size_t at = 0; at < text.size(); at += kPiece) {
    const std::string_view piece = text.substr(at, kPiece);
    // Marks are replaced only in the bytes just appended, from `from` on, so output from earlier
    // pieces is not scanned again.
    const size_t from = file.out.size();
    file.out += piece;
    for (size_t i = from; i < file.out.size(); ++i) {
      if (static_cast<uint8_t>(file.out[i]) == LINE_BREAK_MARK) file.out[i] = '\n';
    }
    if (Result r = file.spill(); r.cannot_run()) return r;
  }
  // A text ending in a mark already ends in LF after the loop; any other non-empty text gets one
  // added, and an empty text stays an empty file.
  if (!text.empty() && static_cast<uint8_t>(text.back()) != LINE_BREAK_MARK) file.out += '\n';
  return file.end(changed);
}

Result remove_other_raw_texts(const std::string& folder,
                              const std::unordered_set<std::string>& kept) {
  std::vector<std::string> others;
  if (SysError e = list_directory(folder,
                                  [&](std::string_view name) {
                                    // Only .txt files count: "abc.txt" stands for hash "abc" and
                                    // is removed unless "abc" is in `kept`.
                                    if (!name.ends_with(kSuffix)) return;
                                    const std::string hash(
                                        name.substr(0, name.size() - kSuffix.size()));
                                    if (!kept.contains(hash)) others.emplace_back(name);
                                  });
      e) {
    return cannot_run(folder, e);
  }
  // Removal waits until the listing is done, so the folder is not changed while it is read.
  for (const std::string& name : others) {
    const std::string path = folder + "/" + name;
    // A file already gone counts as removed; any other failure stops here and leaves the later
    // files in place.
    if (SysError e = remove_file(path); e && e.fault != Fault::kNotFound) {
      return cannot_run(path, e);
    }
  }
  return {};
}

}  // namespace pkt
