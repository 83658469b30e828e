// The four tag texts that the body stream codes as two bytes (255, k).
// A tag code stands for its text less the last character; that character
// follows in the stream as ordinary content.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/bytes.h"

namespace pkt {

inline constexpr std::string_view PLTAG = "\xFE PolderLINK 3.10:";
inline constexpr std::string_view LARKPOSTTAG = "Larkpost";
inline constexpr std::string_view QDTAG = "Via QUENDALE Bulletin Board System";
inline constexpr std::string_view QDMAILTAG = "\xFE Kipwel";

static_assert(PLTAG.size() == 18 && LARKPOSTTAG.size() == 8 &&
              QDTAG.size() == 34 && QDMAILTAG.size() == 8);

// Tag codes: the second byte of a tag code.
constexpr uint8_t PLTAG_CODE = 0;
constexpr uint8_t LARKPOSTTAG_CODE = 1;
constexpr uint8_t QDTAG_CODE = 2;
constexpr uint8_t QDMAILTAG_CODE = 3;

// Tag texts by code, for readers of the stream.
inline constexpr std::string_view TAG_TEXTS[4] = {PLTAG, LARKPOSTTAG, QDTAG,
                                                  QDMAILTAG};


}  // namespace pkt
