// The website's feeds: Atom (RFC 4287) documents of the newest messages,
// feed.atom at the site's top for the whole archive and FOLDER/feed.atom
// for each conference.
//
// A feed holds the kFeedEntries newest messages that have a real date,
// newest first, messages of one date by their hash, so that the same
// messages give the same bytes. Each entry's id is "urn:uuid:" and the
// message's hash (message_id.h) in the form of a UUID: the message's, in
// every export. Its link leads to the message's lasting address, written
// relative to the feed file, which a reader resolves against the feed's
// own address. Its summary is the start of the text, at most
// kSummaryBytes of UTF-8, in the form the search reads it (html_text.h),
// so that no character XML forbids gets in. Dates have no zone in a
// packet: they are written with the offset "-00:00", RFC 3339's local
// time at an unknown place, as the mail forms write "-0000".
//
// The feed's own id is made from the site's first message and the
// feed's folder, and its updated the date of its newest entry (1970 for a
// feed of none): an archive that does not change gives the same file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/cp437.h"
#include "read/result.h"
#include "site/site_pages.h"

namespace pkt {

constexpr int kFeedEntries = 50;
constexpr size_t kSummaryBytes = 1024;
constexpr std::string_view kFeedName = "feed.atom";

// The feed of the conference folded as `fold` (`name` its shown name),
// in its folder; or, when `fold` is null, the whole archive's at the top.
Result render_feed(PageWriter& w, const std::string& dir, const Cp437& cp,
                   const std::string_view* fold, std::string_view name,
                   const std::string& folder);

// The <link> in a page's <head> that names a feed to browsers and
// readers, and the visible link to it; `href` the feed's file from the
// page.
std::string feed_head_link(std::string_view href, std::string_view title);
std::string feed_visible_link(std::string_view href);

}  // namespace pkt
