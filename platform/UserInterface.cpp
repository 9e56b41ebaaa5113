// User-interface calls where there is no window system: not done yet.
#include "platform/Gdi.h"

namespace malvedon {

int MessageBoxA(void*, const char*, const char*, std::uint32_t) { return 1; }
HCURSOR LoadCursorA(void*, std::uintptr_t) { return nullptr; }
HCURSOR SetCursor(HCURSOR) { return nullptr; }

}  // namespace malvedon
