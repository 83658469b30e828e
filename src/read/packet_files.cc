/*
 * Finds and opens a packet's pointer file and data file under a base path, and reads pointer
 * records by message number. open_packet takes the pair from the files present or from the
 * caller's choice. It opens the pointer file before the data file. Packet's counts and offsets all
 * derive from the pointer file's size and the record size of its kind.
 */
#include "read/packet_files.h"

#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "platform/base_path.h"
#include "platform/file.h"

namespace pkt {

namespace {

struct Pair {
  const char* pointers;
  const char* data;
};
constexpr Pair kOldPair = {".PTO", ".DTO"};
constexpr Pair kNewPair = {".PLP", ".PLD"};

bool present(const std::string& base, const Pair& pair) {
  // One file of a pair is enough to count as present, so a lone .DTO still selects the old pair
  // and then fails on the missing .PTO.
  return !find_existing(base + pair.pointers).empty() ||
         !find_existing(base + pair.data).empty();
}

Result open_file(const std::string& base, const char* extension, BlockReader& r) {
  std::string name = find_existing(base + extension);
  if (name.empty()) return cannot_run(base + extension, fault_of(Fault::kNotFound));
  if (SysError err = open_reader(name, r)) return cannot_run(name, err);
  return {};
}

}  // namespace

size_t Packet::record_size() const {
  return kind == PacketKind::kNew ? POLDPTRRCD_SIZE : OLDPOINTER_SIZE;
}

int64_t Packet::messages() const {
  // Integer division drops a trailing partial record. With 100-byte records, 250 bytes would be 2
  // messages, and fragment() would be 50.
  return pointers.size / static_cast<int64_t>(record_size());
}

int64_t Packet::fragment() const {
  return pointers.size % static_cast<int64_t>(record_size());
}

Result open_packet(std::string_view arg, PairChoice choice, Packet& out) {
  out.base = base_path_of_argument(arg);
  if (choice == PairChoice::kByFiles) {
    const bool has_old = present(out.base, kOldPair);
    const bool has_new = present(out.base, kNewPair);
    if (has_old && has_new) {
      return {Verdict::kCannotRun,
              out.base + ": both an old packet (.PTO, .DTO) and a new one "
                         "(.PLP, .PLD) are there; choose one with --old or --new"};
    }
    if (!has_old && !has_new) {
      return cannot_run(out.base + ".PLP, .PTO", fault_of(Fault::kNotFound));
    }
    choice = has_old ? PairChoice::kOld : PairChoice::kNew;
  }
  out.kind = choice == PairChoice::kOld ? PacketKind::kOld : PacketKind::kNew;
  const Pair& pair = out.kind == PacketKind::kOld ? kOldPair : kNewPair;
  if (Result r = open_file(out.base, pair.pointers, out.pointers); r.cannot_run()) {
    return r;
  }
  return open_file(out.base, pair.data, out.data);
}

Result read_record(Packet& p, int64_t message, std::span<const uint8_t>& record, Walk walk) {
  const size_t size = p.record_size();
  std::span<const uint8_t> view;
  // Both functions have the same signature, so the walk direction only picks which way the block
  // moves.
  const auto view_of = walk == Walk::kForward ? view_at : view_back_at;
  if (SysError err = view_of(p.pointers, p.record_offset(message), size, view)) {
    return cannot_run(p.pointers.path, err);
  }
  // A record cut off by the end of the file yields an empty span, not a short one, and still no
  // error.
  record = view.size() >= size ? view.first(size) : std::span<const uint8_t>();
  return {};
}

}  // namespace pkt
