// The old packet: a pointer file (.PTO) of 205-byte OLDPOINTER records and a
// line file (.DTO) of 128-byte DATARECORD records. Neither file has a
// header; records are packed, integers little-endian.
//
// OLDPOINTER, 205 bytes:
//   off size field       type
//     0   31 INFO[1]     string, capacity 30
//    31   31 INFO[2]     string, capacity 30
//    62   31 INFO[3]     string, capacity 30   (not read by the converter)
//    93   41 SUBJECT     string, capacity 40
//   134   18 DATE        string, capacity 17   ("MM-DD-YY HH:MM:SS")
//   152    7 NODE[1]     string, capacity 6
//   159    7 NODE[2]     string, capacity 6
//   166    7 NODE[3]     string, capacity 6
//   173    9 CONFERENCE  string, capacity 8
//   182    2 RECORDS     word: number of line records of the message
//   184    2 WHERE       word: index of the message's first line record
//   186   13 EXTRA       string, capacity 12   (not read)
//   199    1 STATUS      status bits (see new_pointer.h)
//   200    1 LOCKED      boolean               (not read)
//   201    4 ORGD        signed 32-bit         (not read)
//
// DATARECORD, 128 bytes: DATA, a string of capacity 127, one text line.
//
// The message of a pointer record is line records WHERE .. WHERE+RECORDS-1.
// Arrays that the format indexes from 1 are indexed from 0 here: INFO[0] is
// the format's INFO[1].
#pragma once

#include <cstdint>

#include "formats/bytes.h"

namespace pkt {

constexpr size_t OLDPOINTER_SIZE = 205;
constexpr size_t DATARECORD_SIZE = 128;

// Where each field begins in an OLDPOINTER record, for the codec and for
// readers that look at the raw bytes.
namespace oldpointer_at {
constexpr size_t kInfo = 0;  // INFO[i] at kInfo + i * 31
constexpr size_t kSubject = 93;
constexpr size_t kDate = 134;
constexpr size_t kNode = 152;  // NODE[i] at kNode + i * 7
constexpr size_t kConference = 173;
constexpr size_t kRecords = 182;
constexpr size_t kWhere = 184;
constexpr size_t kExtra = 186;
constexpr size_t kStatus = 199;
constexpr size_t kLocked = 200;
constexpr size_t kOrgd = 201;
static_assert(kOrgd + 4 == OLDPOINTER_SIZE);
}  // namespace oldpointer_at

struct OLDPOINTER {
  PString<30> INFO[3];
  PString<40> SUBJECT;
  PString<17> DATE;
  PString<6> NODE[3];
  PString<8> CONFERENCE;
  uint16_t RECORDS = 0;
  uint16_t WHERE = 0;
  PString<12> EXTRA;
  uint8_t STATUS = 0;
  uint8_t LOCKED = 0;
  int32_t ORGD = 0;
};

// Length bytes above their capacity are clamped (see PString).
void decode_old_pointer(std::span<const uint8_t, OLDPOINTER_SIZE> raw, OLDPOINTER& out);
void encode_old_pointer(const OLDPOINTER& rec, std::span<uint8_t, OLDPOINTER_SIZE> raw);

struct DATARECORD {
  PString<127> DATA;
};

void decode_data_record(std::span<const uint8_t, DATARECORD_SIZE> raw, DATARECORD& out);
void encode_data_record(const DATARECORD& rec, std::span<uint8_t, DATARECORD_SIZE> raw);

// The text of a line record where it lies, its length clamped as decoding
// clamps it: for readers that take each line once and need no copy.
std::span<const uint8_t> data_record_text(std::span<const uint8_t, DATARECORD_SIZE> raw);

}  // namespace pkt
