/*
 * Begin and finish steps of an old message's conversion: finish ends the body, then copies its
 * RECORDS count into the record before completing the key.
 */
#include "convert/old_message.h"

#include "keys/new_record.h"

namespace pkt {

void begin_old_message(const OLDPOINTER& old, POLDPTRRCD& rec, BodyBuffer& body) {
  begin_new_record(old, rec);
  reset_body_buffer(body);
}

void finish_old_message(POLDPTRRCD& rec, BodyBuffer& body) {
  end_message_body(body);
  rec.RECORDS = body.RECORDS;
  finish_key(rec);
}

}  // namespace pkt
