// Record layouts against hand-made bytes at their documented offsets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "formats/new_pointer.h"
#include "formats/old_packet.h"

namespace pkt {
namespace {

// Writes a length byte and characters at `off`.
void put_text(uint8_t* raw, size_t off, uint8_t len, const char* chars) {
  // The length byte is written as given, whatever the characters' length. The terminating zero is
  // not copied, so the bytes after the characters keep the buffer's contents.
  raw[off] = len;
  std::memcpy(raw + off + 1, chars, std::strlen(chars));
}

TEST(OldPointer, DecodesEveryFieldAtItsOffset) {
  // Zero-filled, so the unused characters of every field are zero and re-encoding must reproduce
  // the whole buffer.
  uint8_t raw[OLDPOINTER_SIZE] = {};
  put_text(raw, 0, 5, "Alice");
  put_text(raw, 31, 3, "Bob");
  put_text(raw, 62, 4, "Carl");
  put_text(raw, 93, 5, "Hello");
  // DATE fills its full capacity of 17.
  put_text(raw, 134, 17, "12-31-93 23:59:58");
  put_text(raw, 152, 3, "N01");
  put_text(raw, 159, 6, "ROUTE2");
  put_text(raw, 166, 1, "Z");
  // Eight characters fill CONFERENCE up to byte 181, just before RECORDS at 182.
  put_text(raw, 173, 8, "GENERAL!");
  // Low byte first: 34 12 reads as 0x1234.
  raw[182] = 0x34, raw[183] = 0x12;  // RECORDS 0x1234
  raw[184] = 0xFF, raw[185] = 0xFF;  // WHERE 65535, unsigned
  put_text(raw, 186, 2, "ex");
  raw[199] = PRIVATE | THRDSTRT;
  raw[200] = 1;
  // FE FF FF FF is 0xFFFFFFFE, which is -2 as a signed 32-bit value.
  raw[201] = 0xFE, raw[202] = 0xFF, raw[203] = 0xFF, raw[204] = 0xFF;  // -2

  OLDPOINTER rec;
  decode_old_pointer(raw, rec);
  EXPECT_EQ(rec.INFO[0].view(), "Alice");
  EXPECT_EQ(rec.INFO[1].view(), "Bob");
  EXPECT_EQ(rec.INFO[2].view(), "Carl");
  EXPECT_EQ(rec.SUBJECT.view(), "Hello");
  EXPECT_EQ(rec.DATE.view(), "12-31-93 23:59:58");
  EXPECT_EQ(rec.NODE[0].view(), "N01");
  EXPECT_EQ(rec.NODE[1].view(), "ROUTE2");
  EXPECT_EQ(rec.NODE[2].view(), "Z");
  EXPECT_EQ(rec.CONFERENCE.view(), "GENERAL!");
  EXPECT_EQ(rec.RECORDS, 0x1234);
  EXPECT_EQ(rec.WHERE, 65535);
  EXPECT_EQ(rec.EXTRA.view(), "ex");
  EXPECT_EQ(rec.STATUS, PRIVATE | THRDSTRT);
  EXPECT_EQ(rec.LOCKED, 1);
  EXPECT_EQ(rec.ORGD, -2);

  uint8_t again[OLDPOINTER_SIZE] = {};
  encode_old_pointer(rec, again);
  // This holds because decode keeps the characters after each length byte as they were read.
  EXPECT_EQ(0, std::memcmp(raw, again, sizeof raw));
}

TEST(OldPointer, LengthBytesAboveCapacityAreClampedToTheField) {
  uint8_t raw[OLDPOINTER_SIZE];
  // Every byte is 'x' and every length byte 255, so each decoded len must come out as its field's
  // capacity.
  std::memset(raw, 'x', sizeof raw);
  for (size_t off : {0, 31, 62, 93, 134, 152, 159, 166, 173, 186}) raw[off] = 255;
  OLDPOINTER rec;
  decode_old_pointer(raw, rec);
  EXPECT_EQ(rec.INFO[0].len, 30);
  EXPECT_EQ(rec.SUBJECT.len, 40);
  EXPECT_EQ(rec.DATE.len, 17);
  EXPECT_EQ(rec.NODE[1].len, 6);
  EXPECT_EQ(rec.CONFERENCE.len, 8);
  EXPECT_EQ(rec.EXTRA.len, 12);
  // The clamped value is the field's own characters, never the next field.
  EXPECT_EQ(rec.NODE[1].view(), "xxxxxx");
}

TEST(DataRecord, HoldsOneLineOfAtMost127Characters) {
  uint8_t raw[DATARECORD_SIZE];
  std::memset(raw, 'y', sizeof raw);
  // A length of 3 takes the first three characters.
  raw[0] = 3;
  DATARECORD rec;
  decode_data_record(raw, rec);
  EXPECT_EQ(rec.DATA.view(), "yyy");

  raw[0] = 200;  // malformed: the record holds only 127 characters
  decode_data_record(raw, rec);
  // 200 is clamped to the record's 127 characters.
  EXPECT_EQ(rec.DATA.len, 127);
  EXPECT_EQ(rec.DATA.bytes().size(), 127u);
}

TEST(DataRecord, TextInPlaceIsTheDecodedText) {
  uint8_t raw[DATARECORD_SIZE];
  // Each byte holds its own index, so a span starting at the wrong place would not compare equal.
  // raw[0] is overwritten below as the length.
  for (size_t i = 0; i < sizeof raw; ++i) raw[i] = static_cast<uint8_t>(i);
  // Covers empty, in range, exactly the capacity, and above it: 128 and 255 clamp to 127.
  for (int len : {0, 1, 3, 127, 128, 255}) {
    raw[0] = static_cast<uint8_t>(len);
    DATARECORD rec;
    decode_data_record(raw, rec);
    const std::span<const uint8_t> text = data_record_text(raw);
    // The text must lie in the record itself, right after the length byte.
    EXPECT_EQ(text.data(), raw + 1) << len;
    EXPECT_TRUE(std::ranges::equal(text, rec.DATA.bytes())) << len;
  }
}

TEST(NewPointer, EncodesEveryFieldAtItsOffset) {
  POLDPTRRCD rec;
  rec.INFO[0].assign("Alice");
  rec.INFO[1].assign("Bob");
  rec.SUBJECT.assign("Hello");
  // Stored with its low word first, as the time word at offset 105 shows.
  rec.DATE = 0x1B9FBF7D;
  rec.NODE[0].assign("N1");
  rec.NODE[1].assign("N2");
  rec.NODE[2].assign("N3");
  rec.CONFERENCE.assign("GENERAL");
  rec.RECORDS = 0x01020304;
  // -1 must be written as four 0xFF bytes.
  rec.WHERE = -1;
  rec.STATUS = ROUTED | PRIVATE;
  rec.THRDID = static_cast<int32_t>(0xCADBBE3D);
  rec.KEYCRC = static_cast<int32_t>(0xCADBBE3D);

  uint8_t raw[POLDPTRRCD_SIZE];
  // Filled with 0xAA, so any byte encode leaves unwritten shows up against the expected zero,
  // including empty EXTRA and RESERVED.
  std::memset(raw, 0xAA, sizeof raw);
  encode_new_pointer(rec, raw);

  // Zero wherever nothing is set: assign zero-fills the characters, EXTRA stays empty and RESERVED
  // is zero.
  uint8_t want[POLDPTRRCD_SIZE] = {};
  put_text(want, 0, 5, "Alice");
  put_text(want, 32, 3, "Bob");
  put_text(want, 64, 5, "Hello");
  const uint8_t date[] = {0x7D, 0xBF, 0x9F, 0x1B};  // time word first
  std::memcpy(want + 105, date, 4);
  put_text(want, 109, 2, "N1");
  put_text(want, 118, 2, "N2");
  put_text(want, 127, 2, "N3");
  put_text(want, 136, 7, "GENERAL");
  const uint8_t records[] = {0x04, 0x03, 0x02, 0x01};
  std::memcpy(want + 152, records, 4);
  std::memset(want + 156, 0xFF, 4);
  want[176] = ROUTED | PRIVATE;
  const uint8_t key[] = {0x3D, 0xBE, 0xDB, 0xCA};
  std::memcpy(want + 177, key, 4);
  std::memcpy(want + 181, key, 4);
  // Compared byte by byte so that a failure names the offset.
  for (size_t i = 0; i < sizeof raw; ++i) {
    EXPECT_EQ(raw[i], want[i]) << "at offset " << i;
  }

  POLDPTRRCD back;
  decode_new_pointer(raw, back);
  EXPECT_EQ(back.CONFERENCE.view(), "GENERAL");
  EXPECT_EQ(back.WHERE, -1);
  EXPECT_EQ(back.KEYCRC, rec.KEYCRC);
}

TEST(PString, AssignKeepsTheFirstCapacityCharacters) {
  PString<8> s;
  // Ten characters with a capacity of 8 keep "ABCDEFGH".
  s.assign("ABCDEFGHIJ");
  EXPECT_EQ(s.view(), "ABCDEFGH");
  s.assign("xy");
  EXPECT_EQ(s.view(), "xy");
  EXPECT_EQ(s.chars[2], 0);  // a shorter text leaves zeros behind it
}

}  // namespace
}  // namespace pkt
