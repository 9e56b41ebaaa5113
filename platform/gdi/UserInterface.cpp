// User-interface calls where there is no window system. A message box is its
// caption and text on standard error; when someone sits at a terminal it asks
// for Enter and waits for it, unless prompts are off; otherwise the run goes
// on at once. Cursors are
// names only: nothing is drawn.
#include <cerrno>
#include <cstdio>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "platform/gdi/Gdi.h"
#include "platform/gdi/Prompts.h"

namespace malvedon {
namespace {

inline constexpr int kIdOk = 1;

HCURSOR g_currentCursor = nullptr;

bool InputIsTerminal() {
#ifdef _WIN32
  return _isatty(_fileno(stdin)) != 0;
#else
  return isatty(STDIN_FILENO) != 0;
#endif
}

// Waits for Enter, or for the end of input.
void WaitForEnter() {
#ifdef _WIN32
  // The console hands over whole lines, so the stream takes no more than this
  // line.
  for (int c = std::getchar(); c != EOF && c != '\n'; c = std::getchar()) {
  }
#else
  // Read byte by byte from the descriptor so that nothing past the line is
  // taken.
  for (;;) {
    char c = 0;
    const ssize_t got = read(STDIN_FILENO, &c, 1);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0 || c == '\n') break;
  }
#endif
}

}  // namespace

int MessageBoxA(void* /*owner*/, const char* text, const char* caption, std::uint32_t /*type*/) {
  std::fputs(caption ? caption : "", stderr);
  std::fputc('\n', stderr);
  std::fputs(text ? text : "", stderr);
  std::fputc('\n', stderr);
  const bool wait = PromptsAllowed() && InputIsTerminal();
  if (wait) std::fputs("Press Enter to continue\n", stderr);
  std::fflush(stderr);
  if (wait) WaitForEnter();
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
