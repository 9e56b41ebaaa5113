// User-interface calls where there is no window system. A message box is its
// caption and text on standard error; when someone sits at a terminal the run
// waits until Enter dismisses it, otherwise it goes on at once. Cursors are
// names only: nothing is drawn.
#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include "platform/Gdi.h"

namespace malvedon {
namespace {

inline constexpr int kIdOk = 1;

HCURSOR g_currentCursor = nullptr;

}  // namespace

int MessageBoxA(void* /*owner*/, const char* text, const char* caption, std::uint32_t /*type*/) {
  std::fputs(caption ? caption : "", stderr);
  std::fputc('\n', stderr);
  std::fputs(text ? text : "", stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
  if (isatty(STDIN_FILENO)) {
    // Dismissed by Enter, or by the end of input. Read byte by byte from the
    // descriptor so that nothing past the line is taken.
    for (;;) {
      char c = 0;
      const ssize_t got = read(STDIN_FILENO, &c, 1);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0 || c == '\n') break;
    }
  }
  return kIdOk;
}

HCURSOR LoadCursorA(void* /*instance*/, std::uintptr_t cursorId) {
  // The handle is the cursor's id; it is never looked into.
  return reinterpret_cast<HCURSOR>(cursorId);
}

HCURSOR SetCursor(HCURSOR cursor) {
  const HCURSOR previous = g_currentCursor;
  g_currentCursor = cursor;
  return previous;
}

}  // namespace malvedon
