// The fields of both pointer records as a reader shows them: each one's
// name, place and kind, in record order, read from the raw record bytes so
// that a malformed length byte can be seen before it is clamped.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "read/packet_files.h"

namespace pkt {

enum class FieldKind : uint8_t {
  kText,        // length-prefixed string of capacity size - 1
  kOldDate,     // the old date text, a string of capacity 17
  kPackedDate,  // 32-bit packed DOS date and time
  kWord,        // unsigned 16-bit
  kInt32,       // signed 32-bit
  kByte,        // one byte (a boolean)
  kStatus,      // the status bits
  kKey,         // 32-bit message key
  kBytes,       // reserved bytes
};

struct RecordField {
  std::string_view name;
  size_t offset;
  size_t size;
  FieldKind kind;

  bool is_text() const { return kind == FieldKind::kText || kind == FieldKind::kOldDate; }
  uint8_t capacity() const { return static_cast<uint8_t>(size - 1); }
};

std::span<const RecordField> record_fields(PacketKind kind);

// The field called `name`; it must exist.
const RecordField& field_named(PacketKind kind, std::string_view name);

// A text field's value: its characters up to the length byte, which is
// clamped to the capacity.
std::span<const uint8_t> field_text(std::span<const uint8_t> record, const RecordField& f);

// The names of the status bits set, in bit order, joined by ","; NOSTATUS
// when none is.
std::string status_names(uint8_t status);

// One status bit and its name.
struct StatusBit {
  uint8_t value;
  std::string_view name;
};
// The status bits in bit order (NOSTATUS, no bit, is not among them).
std::span<const StatusBit> status_bits();

// A number field's value (kWord, kInt32, kByte, kStatus), widened.
int64_t field_integer(std::span<const uint8_t> record, const RecordField& f);
// A 32-bit field's bits (kPackedDate, kKey).
uint32_t field_u32(std::span<const uint8_t> record, const RecordField& f);
// The field's bytes as they lie in the record.
std::span<const uint8_t> field_bytes(std::span<const uint8_t> record, const RecordField& f);
// The date a date field holds, as "YYYY-MM-DD HH:MM:SS", when it is a real
// one.
bool real_date(std::span<const uint8_t> record, const RecordField& f, std::string& date);

}  // namespace pkt
