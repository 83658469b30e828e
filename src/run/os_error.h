#pragma once

namespace pkt {

// What a failed system call was doing, where that changes its number.
enum class FileOp { kOpen, kCreate, kRead, kWrite, kOther };

// Carries a system error code over to the DOS error numbers the run stops
// with, so that the documented exit statuses hold on every system.
int os_error(int err, FileOp op);

}  // namespace pkt
