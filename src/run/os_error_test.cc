// The system's error codes carried over to the run's error numbers, on the
// system the tests were built for.
#include "run/os_error.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

#include "run/failure.h"

namespace pkt {
namespace {

#ifdef _WIN32

// Codes 2 to 6 pass through unchanged, and 19 to 31 become 150 plus their distance from 19, so
// ERROR_GEN_FAILURE gives 162.
TEST(OsError, WindowsKeepsTheDosNumbers) {
  for (int code : {2, 3, 4, 5, 6}) EXPECT_EQ(os_error(code, FileOp::kOpen), code);
  EXPECT_EQ(os_error(ERROR_WRITE_PROTECT, FileOp::kWrite), 150);
  EXPECT_EQ(os_error(ERROR_NOT_READY, FileOp::kOpen), 152);
  EXPECT_EQ(os_error(ERROR_WRITE_FAULT, FileOp::kWrite), 160);
  EXPECT_EQ(os_error(ERROR_READ_FAULT, FileOp::kRead), 161);
  EXPECT_EQ(os_error(ERROR_GEN_FAILURE, FileOp::kOther), 162);
}

// Both full-disk codes give kShortWrite rather than a device error, as ENOSPC does on POSIX.
TEST(OsError, WindowsFullDiskIsAShortWrite) {
  EXPECT_EQ(os_error(ERROR_DISK_FULL, FileOp::kWrite), kShortWrite);
  EXPECT_EQ(os_error(ERROR_HANDLE_DISK_FULL, FileOp::kWrite), kShortWrite);
}

// Codes outside the DOS ranges go to the nearest DOS meaning; ERROR_IO_DEVICE turns on the
// operation, and ERROR_NO_DATA falls through to the default, 162.
TEST(OsError, WindowsCodesAddedSinceDos) {
  EXPECT_EQ(os_error(ERROR_SHARING_VIOLATION, FileOp::kOpen), 5);
  EXPECT_EQ(os_error(ERROR_LOCK_VIOLATION, FileOp::kRead), 5);
  EXPECT_EQ(os_error(ERROR_INVALID_NAME, FileOp::kCreate), 3);
  EXPECT_EQ(os_error(ERROR_BAD_PATHNAME, FileOp::kCreate), 3);  // 161, not a read fault
  EXPECT_EQ(os_error(ERROR_FILENAME_EXCED_RANGE, FileOp::kOpen), 3);
  EXPECT_EQ(os_error(ERROR_IO_DEVICE, FileOp::kRead), 161);
  EXPECT_EQ(os_error(ERROR_IO_DEVICE, FileOp::kWrite), 160);
  EXPECT_EQ(os_error(ERROR_NO_DATA, FileOp::kWrite), 162);
}

#else

// Besides EIO, ENOENT is the POSIX code whose number depends on the operation: 2 when opening, 3
// when creating.
TEST(OsError, PosixCodesTakeTheDosNumbers) {
  EXPECT_EQ(os_error(ENOENT, FileOp::kOpen), 2);
  EXPECT_EQ(os_error(ENOENT, FileOp::kCreate), 3);
  EXPECT_EQ(os_error(EACCES, FileOp::kOpen), 5);
  EXPECT_EQ(os_error(ENOSPC, FileOp::kWrite), kShortWrite);
  EXPECT_EQ(os_error(EROFS, FileOp::kCreate), 150);
  EXPECT_EQ(os_error(EIO, FileOp::kRead), 161);
}

#endif

}  // namespace
}  // namespace pkt
