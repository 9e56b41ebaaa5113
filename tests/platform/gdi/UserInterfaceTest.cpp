/*
 * Checks the message box and cursor calls as a user at a terminal would meet them. A
 * pseudo-terminal plays the user: keys written to its controller side become input on its device
 * side, which is handed to the capture helper while the box runs. What is left unread on the
 * device afterwards shows how much input the box took. Prompts are a setting that outlasts a call,
 * so the test that turns them off turns them on again.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "TestFiles.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/Prompts.h"

namespace malvedon {
namespace {

// A pseudo-terminal whose input side stands in for someone at the keyboard.
struct Terminal {
  Terminal() {
    controller = posix_openpt(O_RDWR | O_NOCTTY);
    // Access must be granted and the device unlocked before it can be opened. On a failure device
    // stays -1, which the tests take as the sign to skip.
    if (controller < 0 || grantpt(controller) != 0 || unlockpt(controller) != 0) return;
    const char* name = ptsname(controller);
    // O_NOCTTY keeps the device from becoming the test process's controlling terminal.
    if (name != nullptr) device = open(name, O_RDWR | O_NOCTTY);
  }
  ~Terminal() {
    if (device >= 0) close(device);
    if (controller >= 0) close(controller);
  }
  void Type(const std::string& keys) const {
    // The assertion leaves only this function when it fails; the calling test goes on.
    ASSERT_EQ(write(controller, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // The next line waiting to be read from the device, "" when none is.
  std::string PendingLine() const {
    pollfd p{device, POLLIN, 0};
    // A zero timeout makes this a look without waiting; a read with nothing pending would block
    // the test. The terminal hands over input by lines, so one read returns at most one line even
    // if more are queued.
    if (poll(&p, 1, 0) != 1) return "";
    char buffer[256];
    const ssize_t got = read(device, buffer, sizeof buffer);
    return got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
  }
  int controller = -1;
  int device = -1;
};

TEST(UserInterface, MessageBoxAtATerminalWaitsForEnter) {
  Terminal terminal;
  if (terminal.device < 0) GTEST_SKIP() << "no pseudo-terminal here";
  ASSERT_TRUE(isatty(terminal.device));
  // Two lines typed ahead: the box takes the first as its Enter, no more.
  terminal.Type("\nnext\n");
  int answer = 0;
  const std::string shown = test::CaptureStandardError(
      [&] { answer = MessageBoxA(nullptr, "Line one\n\nline two", "Caption", MB_ICONINFORMATION); },
      terminal.device);
  EXPECT_EQ(shown, "Caption\nLine one\n\nline two\nPress Enter to continue\n");
  EXPECT_EQ(answer, 1);
  // The second line must still be there for whoever reads the terminal next.
  EXPECT_EQ(terminal.PendingLine(), "next\n");
}

TEST(UserInterface, MessageBoxWithPromptsOffNeverWaits) {
  Terminal terminal;
  if (terminal.device < 0) GTEST_SKIP() << "no pseudo-terminal here";
  terminal.Type("typed\n");
  AllowPrompts(false);
  const std::string shown = test::CaptureStandardError(
      [&] { EXPECT_EQ(MessageBoxA(nullptr, "Text", "Caption", MB_ICONINFORMATION), 1); }, terminal.device);
  // Restored before the results are checked, so later tests in this process get their prompts
  // back.
  AllowPrompts(true);
  EXPECT_EQ(shown, "Caption\nText\n");
  EXPECT_EQ(terminal.PendingLine(), "typed\n") << "nothing was read";
}

TEST(UserInterface, CursorsAreRememberedNotDrawn) {
  const HCURSOR wait = LoadCursorA(nullptr, IDC_WAIT);
  EXPECT_NE(wait, nullptr);
  const HCURSOR before = SetCursor(wait);
  // Setting a cursor returns the one set before it, so putting the old one back must yield wait.
  EXPECT_EQ(SetCursor(before), wait);
}

}  // namespace
}  // namespace malvedon
