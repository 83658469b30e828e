// The converter's state. It lives for the whole run: the four open files,
// the current records SPTO, DPTO and DAT, the body buffer and the read
// buffers. Nothing is allocated per message or per byte.
#pragma once

#include <cstdint>
#include <string>

#include "condense/body_buffer.h"
#include "formats/new_pointer.h"
#include "formats/old_packet.h"
#include "platform/file.h"
#include "run/failure.h"
#include "run/message_lines.h"
#include "run/progress.h"
#include "run/write_queue.h"

namespace pkt {

// Old pointer records are read this many at a time.
constexpr size_t kPointerBlockRecords = 64;

// From this many messages on, the writes are made on a second thread: below
// it, starting the thread would cost more than it saves.
constexpr int64_t kThreadedFrom = 256;
// From this many messages on, messages are condensed on worker threads:
// below it, the workers' start and hand-overs cost more than they save.
constexpr int64_t kWorkersFrom = 8192;
// Workers a run starts when the program chooses, and at most.
constexpr int kDefaultWorkers = 2;
constexpr int kMostWorkers = 16;

struct Converter {
  std::string FILENAME;  // the base path of the pair being opened
  File DSTP;             // new pointer file (.PLP)
  File DSTD;             // new body file (.PLD)
  File SRCP;             // old pointer file (.PTO)
  File SRCD;             // old line file (.DTO)

  OLDPOINTER SPTO;
  POLDPTRRCD DPTO;
  BodyBuffer body;

  // Where the body blocks and the pointer records go, while messages are
  // converted, and from how many messages on they go through a second
  // thread (lowered by a test that drives small packets through it).
  WriteQueue* writes = nullptr;
  int64_t threaded_from = kThreadedFrom;
  // How many worker threads condense messages, and from how many messages
  // on (condense_workers.h); none by default, the program chooses.
  int workers = 0;
  int64_t workers_from = kWorkersFrom;

  // The failure of the last body block written: the body buffer keeps only
  // its status.
  Failure body_failure;

  // The converter is the body file's only writer, so its size is tracked
  // from the size found at the start rather than asked for each message.
  int64_t body_size = 0;

  // The old pointer file: its size, the offset of the next record, and a
  // block of records read ahead of the walk.
  int64_t old_pointer_size = 0;
  int64_t old_pointer_pos = 0;
  uint8_t pointer_block[kPointerBlockRecords * OLDPOINTER_SIZE];
  int64_t pointer_block_start = 0;
  size_t pointer_block_bytes = 0;

  // The old line file: the records read last, for the messages this thread
  // converts.
  LineBlock lines;
};

// The body buffer's sink: full blocks go to the body file, whose tracked
// size grows with them; a failure is kept in body_failure.
int write_body_block(void* ctx, const uint8_t* data, size_t n);

// Converts the old pointer record in SPTO into one message of the new
// packet: its body appended to DSTD, then its record to DSTP, through
// `writes`.
Failure CONVERTMESSAGE(Converter& cv);

// The end of a message whose body, from `where` on, has gone to `writes`:
// the 2 GiB guard, WHERE, and the record to DSTP.
Failure write_new_record(Converter& cv, int64_t where, POLDPTRRCD& rec);

// Reads the next old pointer record into SPTO.
Failure read_old_pointer(Converter& cv);

// The workers a run of this program uses on a machine of `cores` cores,
// unless `setting` (the PKTCONV_WORKERS environment variable, for the
// tests and the benchmark) names a number: that many workers from the
// first message on, 0 for none.
void choose_workers(Converter& cv, unsigned cores, const char* setting);

// The whole run: forms the base paths from the two arguments, opens the
// four files, converts every message and closes the files, telling
// `progress` as it goes. Returns the failure that stopped it, if any; a
// missing old file is none.
Failure run_converter(std::string_view old_arg, std::string_view new_arg,
                      Converter& cv, Progress& progress);

}  // namespace pkt
