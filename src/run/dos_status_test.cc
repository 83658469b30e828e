// The system's error codes carried over to the run's error numbers, on the
// system the tests were built for.
#include "run/dos_status.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace pkt {
namespace {

// Builds the system error for a raw code and operation, then maps it as a run would.
int status_of(int code, SysOp op) { return dos_status(sys_error(code, op)); }

#ifdef _WIN32

TEST(DosStatus, WindowsKeepsTheDosNumbers) {
  // The DOS codes 2 to 6 pass through unchanged.
  for (int code : {2, 3, 4, 5, 6}) EXPECT_EQ(status_of(code, SysOp::kOpen), code);
  // Device faults land at 150 plus their device error number.
  EXPECT_EQ(status_of(ERROR_WRITE_PROTECT, SysOp::kWrite), 150);
  EXPECT_EQ(status_of(ERROR_NOT_READY, SysOp::kOpen), 152);
  EXPECT_EQ(status_of(ERROR_WRITE_FAULT, SysOp::kWrite), 160);
  EXPECT_EQ(status_of(ERROR_READ_FAULT, SysOp::kRead), 161);
  EXPECT_EQ(status_of(ERROR_GEN_FAILURE, SysOp::kOther), 162);
}

TEST(DosStatus, WindowsFullDiskIsAShortWrite) {
  // Both full-disk codes become the short write, as dos_status groups kDiskFull with kShortWrite.
  EXPECT_EQ(status_of(ERROR_DISK_FULL, SysOp::kWrite), kShortWrite);
  EXPECT_EQ(status_of(ERROR_HANDLE_DISK_FULL, SysOp::kWrite), kShortWrite);
}

TEST(DosStatus, WindowsCodesAddedSinceDos) {
  // Newer codes fold into DOS numbers: sharing and lock violations are access denied, bad names
  // path not found.
  EXPECT_EQ(status_of(ERROR_SHARING_VIOLATION, SysOp::kOpen), 5);
  EXPECT_EQ(status_of(ERROR_LOCK_VIOLATION, SysOp::kRead), 5);
  EXPECT_EQ(status_of(ERROR_INVALID_NAME, SysOp::kCreate), 3);
  EXPECT_EQ(status_of(ERROR_BAD_PATHNAME, SysOp::kCreate), 3);  // 161, not a read fault
  EXPECT_EQ(status_of(ERROR_FILENAME_EXCED_RANGE, SysOp::kOpen), 3);
  // The same device code splits by operation: read fault on a read, write fault on a write.
  EXPECT_EQ(status_of(ERROR_IO_DEVICE, SysOp::kRead), 161);
  EXPECT_EQ(status_of(ERROR_IO_DEVICE, SysOp::kWrite), 160);
  EXPECT_EQ(status_of(ERROR_NO_DATA, SysOp::kWrite), 162);
}

#else

TEST(DosStatus, PosixCodesTakeTheDosNumbers) {
  EXPECT_EQ(status_of(ENOENT, SysOp::kOpen), 2);
  // ENOENT maps by operation: file not found on open, path not found on create.
  EXPECT_EQ(status_of(ENOENT, SysOp::kCreate), 3);
  EXPECT_EQ(status_of(EACCES, SysOp::kOpen), 5);
  EXPECT_EQ(status_of(EISDIR, SysOp::kOpen), 5);
  EXPECT_EQ(status_of(ENOSPC, SysOp::kWrite), kShortWrite);
  EXPECT_EQ(status_of(EROFS, SysOp::kCreate), 150);
  EXPECT_EQ(status_of(ENXIO, SysOp::kOpen), 152);
  EXPECT_EQ(status_of(EIO, SysOp::kRead), 161);
  EXPECT_EQ(status_of(EIO, SysOp::kWrite), 160);
  // A code with no DOS counterpart is the general failure, 162.
  EXPECT_EQ(status_of(EOVERFLOW, SysOp::kOther), 162);
}

#endif

TEST(DosStatus, ShortTransfers) {
  EXPECT_EQ(dos_status(fault_of(Fault::kShortRead)), kShortRead);
  EXPECT_EQ(dos_status(fault_of(Fault::kShortWrite)), kShortWrite);
  // An empty SysError is no failure at all.
  EXPECT_EQ(dos_status(SysError{}), 0);
}

}  // namespace
}  // namespace pkt
