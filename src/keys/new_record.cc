#include "keys/new_record.h"

#include "keys/message_key.h"
#include "keys/pack_date.h"

namespace pkt {

namespace {

// A character copy into a field at least as wide: the new field equals the
// old text, and the bytes after it stay zero.
template <size_t N, size_t M>
void copy_text(PString<N>& to, const PString<M>& from) {
  static_assert(N >= M);
  to.assign(from.bytes());
}

}  // namespace

void begin_new_record(const OLDPOINTER& old, POLDPTRRCD& rec) {
  rec = POLDPTRRCD{};
  rec.DATE = PACKDATE(old.DATE.bytes());
  copy_text(rec.INFO[0], old.INFO[0]);
  copy_text(rec.INFO[1], old.INFO[1]);
  copy_text(rec.SUBJECT, old.SUBJECT);
  copy_text(rec.NODE[0], old.NODE[0]);
  copy_text(rec.NODE[1], old.NODE[1]);
  rec.STATUS = rec.NODE[1].empty() ? old.STATUS : old.STATUS | ROUTED;
  copy_text(rec.NODE[2], old.NODE[2]);
  copy_text(rec.CONFERENCE, old.CONFERENCE);
  begin_key(rec);
}

}  // namespace pkt
