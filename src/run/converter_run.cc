#include <algorithm>
#include <cstdlib>

#include "platform/base_path.h"
#include "platform/file.h"
#include "platform/lock_wait.h"
#include "run/condense_workers.h"
#include "run/converter.h"

namespace pkt {

namespace {

struct PairFile {
  const char* extension;
  File Converter::*file;
  Location open, create, lock, size;
};

// The pointer file is the new packet's lock; the body file is only opened
// once it is held.
constexpr PairFile kNewPointer = {".PLP", &Converter::DSTP,
                                  Location::kNewPointerOpen,
                                  Location::kNewPointerCreate,
                                  Location::kNewPointerLock,
                                  Location::kNewPointerSize};
constexpr PairFile kNewBody = {".PLD", &Converter::DSTD, Location::kNewBodyOpen,
                               Location::kNewBodyCreate, Location::kNone,
                               Location::kNewBodySize};

// One run at a time appends to a new packet: each holds the lock from
// before it reads the sizes it appends at until its files are closed, so
// that two runs never write over each other's messages. The wait for it
// says nothing on the console and ends at the user's interrupt, which
// Progress reports.
Failure lock(const File& f, Location where, Progress& progress) {
  Failure stopped;
  LockWait wait({}, [&] {
    stopped = progress.waiting();
    return static_cast<bool>(stopped);
  });
  bool taken = false;
  const auto try_take = [&](bool& t) { return try_lock_exclusive(f, t); };
  if (Failure e = fail_at(where, wait_for_lock(wait, try_take, taken))) return e;
  return stopped;
}

// The new files opened so far, by identity. A file opened after them that
// is one of them under another name (a link) is refused before anything is
// written: the old packet would be written over as it is read, or one file
// would take both the records and the bodies.
struct NewFileIds {
  FileId ids[2];
  size_t count = 0;
};

// Refuses `f`, opened at `at`, when it is one of the new files in `known`
// (access denied, at `at`); `keep` adds it to them.
Failure refuse_new_file(const File& f, Location at, NewFileIds& known, bool keep) {
  FileId id;
  if (Failure e = fail_at(at, file_id(f, id))) return e;
  for (size_t i = 0; i < known.count; ++i) {
    if (known.ids[i] == id) return fail_at(at, fault_of(Fault::kAccessDenied));
  }
  if (keep) known.ids[known.count++] = id;
  return {};
}

// Opens a file of the new pair, or creates it when it is missing, takes
// the packet's lock with the pointer file, and finds its size.
Failure open_new(Converter& cv, const PairFile& pf, Progress& progress, NewFileIds& known,
                 int64_t& size) {
  File& f = cv.*pf.file;
  std::string found = find_existing(cv.FILENAME + pf.extension);
  const Location at = found.empty() ? pf.create : pf.open;
  if (!found.empty()) {
    if (Failure e = fail_at(at, open_existing(found, Access::kReadWrite, f))) return e;
  } else {
    if (Failure e = fail_at(at, create_file(cv.FILENAME + pf.extension, f))) return e;
  }
  if (Failure e = refuse_new_file(f, at, known, true)) return e;
  if (pf.lock != Location::kNone) {
    if (Failure e = lock(f, pf.lock, progress)) return e;
  }
  return fail_at(pf.size, file_size(f, size));
}

// Opens a file of the old pair read-only: the converter only reads it, and
// the user's source packet is never exposed to a write. Only a regular file
// is taken: a FIFO would hold the run, a device feed it endless bytes.
// Reports in `missing` when there is no such file.
Failure open_old(Converter& cv, const char* extension, File& f, Location where,
                 Progress& progress, NewFileIds& new_files, bool& missing) {
  std::string found = find_existing(cv.FILENAME + extension);
  missing = found.empty();
  if (missing) return progress.cannot_open(cv.FILENAME + extension);
  if (Failure e = fail_at(where, open_existing(found, Access::kReadRegular, f))) return e;
  return refuse_new_file(f, where, new_files, false);
}

// After a record write that failed or fell short: the pointer file cut back
// to its last whole record, so that a stop leaves no torn record, only body
// bytes no record refers to. The run is stopping with the write's failure
// already; should the cut fail too, the torn tail stays, and the next run
// appends over it as over any.
void drop_torn_record(const File& pointers) {
  int64_t size = 0;
  if (file_size(pointers, size)) return;
  if (size % POLDPTRRCD_SIZE != 0) truncate_file(pointers, size - size % POLDPTRRCD_SIZE);
}

// Converts every message of the old packet, from its first pointer record.
Failure convert_all(Converter& cv, WriteQueue& writes) {
  cv.old_pointer_pos = 0;
  cv.pointer_block_bytes = 0;
  cv.lines.held = 0;
  int64_t count = 0;
  while (cv.old_pointer_pos < cv.old_pointer_size) {
    if (Failure e = read_old_pointer(cv)) return e;
    if (Failure e = writes.count(++count)) return e;
    if (Failure e = CONVERTMESSAGE(cv)) return e;
  }
  return {};
}

}  // namespace

// Reads the next old pointer record into SPTO, a block of records at a time.
// A record is only taken whole: one cut off by the end of the file is a
// read that falls short.
Failure read_old_pointer(Converter& cv) {
  int64_t in_block = cv.old_pointer_pos - cv.pointer_block_start;
  if (static_cast<size_t>(in_block) + OLDPOINTER_SIZE > cv.pointer_block_bytes) {
    int64_t left = cv.old_pointer_size - cv.old_pointer_pos;
    size_t want = static_cast<size_t>(
        std::min<int64_t>(left, static_cast<int64_t>(sizeof cv.pointer_block)));
    if (want < OLDPOINTER_SIZE) return {kShortRead, Location::kOldPointerRead};
    want -= want % OLDPOINTER_SIZE;
    if (Failure e = fail_at(Location::kOldPointerRead,
                            read_exact_at(cv.SRCP, cv.old_pointer_pos,
                                          cv.pointer_block, want)))
      return e;
    cv.pointer_block_start = cv.old_pointer_pos;
    cv.pointer_block_bytes = want;
    in_block = 0;
  }
  decode_old_pointer(std::span<const uint8_t, OLDPOINTER_SIZE>(
                         cv.pointer_block + in_block, OLDPOINTER_SIZE),
                     cv.SPTO);
  cv.old_pointer_pos += OLDPOINTER_SIZE;
  return {};
}

void choose_workers(Converter& cv, unsigned cores, const char* setting) {
  if (setting != nullptr && *setting != '\0') {
    cv.workers = std::clamp(std::atoi(setting), 0, kMostWorkers);
    cv.workers_from = 1;
    return;
  }
  // The run's own thread and the writer keep two cores busy already.
  cv.workers = std::clamp(static_cast<int>(cores) - 2, 0, kDefaultWorkers);
}

Failure run_converter(std::string_view old_arg, std::string_view new_arg,
                      Converter& cv, Progress& progress) {
  cv.FILENAME = base_path_of_argument(new_arg);
  if (Failure e = progress.opening(cv.FILENAME, ".PL?")) return e;

  NewFileIds new_files;
  int64_t pointer_size = 0;
  if (Failure e = open_new(cv, kNewPointer, progress, new_files, pointer_size)) return e;
  // Appending starts at the last whole record: a torn tail left by an
  // earlier run is overwritten by the first record appended.
  int64_t pointer_end = pointer_size - pointer_size % POLDPTRRCD_SIZE;
  if (Failure e = fail_at(Location::kNewPointerSeek, seek_to(cv.DSTP, pointer_end)))
    return e;

  if (Failure e = open_new(cv, kNewBody, progress, new_files, cv.body_size)) return e;
  if (Failure e = fail_at(Location::kNewBodySeek, seek_to(cv.DSTD, cv.body_size)))
    return e;
  cv.body.sink = {write_body_block, &cv};

  cv.FILENAME = base_path_of_argument(old_arg);
  if (Failure e = progress.opening(cv.FILENAME, ".?TO")) return e;

  // Nothing is written before both old files are open and known to be
  // neither of the new ones.
  bool missing = false;
  if (Failure e = open_old(cv, ".PTO", cv.SRCP, Location::kOldPointerOpen, progress, new_files,
                          missing))
    return e;
  if (missing) return {};
  if (Failure e = open_old(cv, ".DTO", cv.SRCD, Location::kOldLineOpen, progress, new_files,
                          missing))
    return e;
  if (missing) return {};

  if (Failure e = fail_at(Location::kOldPointerSize,
                          file_size(cv.SRCP, cv.old_pointer_size)))
    return e;
  WriteQueue writes(progress, cv.DSTD, cv.DSTP);
  cv.writes = &writes;
  const int64_t messages = cv.old_pointer_size / static_cast<int64_t>(OLDPOINTER_SIZE);
  if (messages >= cv.threaded_from) writes.start_thread();
  Failure reading;
  if (cv.workers > 0 && messages >= cv.workers_from) {
    CondenseWorkers workers(cv.SRCD, cv.workers);
    reading = workers.started() > 0 ? workers.convert_all(cv, writes) : convert_all(cv, writes);
  } else {
    reading = convert_all(cv, writes);
  }
  const Failure stop = writes.finish(reading);
  cv.writes = nullptr;
  if (stop.where == Location::kNewPointerWrite) drop_torn_record(cv.DSTP);
  if (stop) return stop;

  // A run that ends well leaves its messages on the disk, not in the
  // system's cache: the bodies first, then the records that refer to them.
  if (Failure e = fail_at(Location::kNewBodyFlush, flush_file(cv.DSTD))) return e;
  if (Failure e = fail_at(Location::kNewPointerFlush, flush_file(cv.DSTP))) return e;
  if (Failure e = fail_at(Location::kNewPointerClose, close_file(cv.DSTP))) return e;
  if (Failure e = fail_at(Location::kOldPointerClose, close_file(cv.SRCP))) return e;
  if (Failure e = fail_at(Location::kNewBodyClose, close_file(cv.DSTD))) return e;
  return fail_at(Location::kOldLineClose, close_file(cv.SRCD));
}

}  // namespace pkt
