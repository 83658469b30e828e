// The new packet's pointer file (.PLP): 192-byte POLDPTRRCD records, packed,
// integers little-endian, no header. A record locates its message's body in
// the body file (.PLD) by byte offset WHERE and byte count RECORDS.
//
// POLDPTRRCD, 192 bytes:
//   off size field       type
//     0   32 INFO[1]     string, capacity 31
//    32   32 INFO[2]     string, capacity 31
//    64   41 SUBJECT     string, capacity 40
//   105    4 DATE        packed DOS date (high word) and time (low word)
//   109    9 NODE[1]     NODESTR, string of capacity 8
//   118    9 NODE[2]     NODESTR
//   127    9 NODE[3]     NODESTR
//   136   16 CONFERENCE  CONFSTR, string of capacity 15
//   152    4 RECORDS     signed 32-bit: bytes of the body stream
//   156    4 WHERE       signed 32-bit: offset of the body in the body file
//   160   16 EXTRA       CONFSTR, written empty
//   176    1 STATUS      status bits below
//   177    4 THRDID      signed 32-bit: the message key again
//   181    4 KEYCRC      signed 32-bit: the message key
//   185    7 RESERVED    zero
//
// INFO[0] here is the format's INFO[1]; NODE likewise.
#pragma once

#include <cstdint>

#include "formats/bytes.h"

namespace pkt {

constexpr size_t POLDPTRRCD_SIZE = 192;

// Where each field begins in the record, for the codec and for readers that
// look at the raw bytes (a length byte, the place of a damaged field).
namespace poldptrrcd_at {
constexpr size_t kInfo = 0;  // INFO[i] at kInfo + i * 32
constexpr size_t kSubject = 64;
constexpr size_t kDate = 105;
constexpr size_t kNode = 109;  // NODE[i] at kNode + i * 9
constexpr size_t kConference = 136;
constexpr size_t kRecords = 152;
constexpr size_t kWhere = 156;
constexpr size_t kExtra = 160;
constexpr size_t kStatus = 176;
constexpr size_t kThrdid = 177;
constexpr size_t kKeycrc = 181;
constexpr size_t kReserved = 185;
static_assert(kReserved + 7 == POLDPTRRCD_SIZE);
}  // namespace poldptrrcd_at

// Status bits, shared by the old and the new pointer record.
constexpr uint8_t NOSTATUS = 0;
constexpr uint8_t THRDELEM = 1;
constexpr uint8_t THRDSTRT = 2;
constexpr uint8_t PRIVATE = 4;
constexpr uint8_t ADDCONFS = 8;
constexpr uint8_t DELCONFS = 16;
constexpr uint8_t ROUTED = 32;
constexpr uint8_t BIT6ON = 64;
constexpr uint8_t BIT7ON = 128;

using NODESTR = PString<8>;
using CONFSTR = PString<15>;

struct POLDPTRRCD {
  PString<31> INFO[2];
  PString<40> SUBJECT;
  int32_t DATE = 0;
  NODESTR NODE[3];
  CONFSTR CONFERENCE;
  int32_t RECORDS = 0;
  int32_t WHERE = 0;
  CONFSTR EXTRA;
  uint8_t STATUS = 0;
  int32_t THRDID = 0;
  int32_t KEYCRC = 0;
  uint8_t RESERVED[7] = {};
};

// Whether RAW is all zero bytes. After a crash, a record whose place the
// system had given the file but whose bytes never reached the disk reads
// as zeros: it is no message, for every reader and every count.
bool is_zero_record(std::span<const uint8_t, POLDPTRRCD_SIZE> raw);

// Length bytes above their capacity are clamped (see PString).
void decode_new_pointer(std::span<const uint8_t, POLDPTRRCD_SIZE> raw, POLDPTRRCD& out);
void encode_new_pointer(const POLDPTRRCD& rec, std::span<uint8_t, POLDPTRRCD_SIZE> raw);

}  // namespace pkt
