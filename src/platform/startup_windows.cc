#include "platform/startup.h"

namespace pkt {

SysError guard_process() { return {}; }

}  // namespace pkt
