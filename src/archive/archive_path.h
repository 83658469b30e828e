// Where search and stats find an archive: a database of export sqlite, or
// the index of a website of export html, which is an archive too
// (site_index.h), given by its path or by the website's folder.
#pragma once

#include <string>

namespace pkt {

// The index of a website, in its folder (html_site.h).
inline constexpr const char* kSiteIndexName = "pktdump-site.sqlite";

// The index of the website in the folder `path` where it holds one, else
// `path` itself.
std::string archive_path(const std::string& path);

}  // namespace pkt
