// The file layer's fault hooks: write and read budgets that run out as a
// full disk or a failing device does, errors of renames, reservations, length
// changes and closes on demand, and the hook before each write; all off
// unless switched on.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "platform/files/FileFaults.h"

namespace malvedon {
namespace {

int g_hookCalls = 0;
void CountHookCall() { ++g_hookCalls; }

TEST(FileFaults, BudgetsRunOutPartWayAndSwitchOff) {
  struct Hooks {
    void (*fail)(std::int64_t);
    std::uint64_t (*allowed)(std::uint64_t);
  };
  for (const Hooks h : {Hooks{&FailWritesAfter, &AllowedWriteBytes}, Hooks{&FailReadsAfter, &AllowedReadBytes},
                        Hooks{&EndReadsAfter, &UnendedReadBytes}}) {
    EXPECT_EQ(h.allowed(1u << 30), 1u << 30) << "off by default";
    h.fail(10);
    EXPECT_EQ(h.allowed(4), 4u);
    EXPECT_EQ(h.allowed(10), 6u) << "up to the limit, as a full disk writes";
    EXPECT_EQ(h.allowed(1), 0u);
    h.fail(0);
    EXPECT_EQ(h.allowed(3), 0u);
    h.fail(-1);
    EXPECT_EQ(h.allowed(1u << 30), 1u << 30);
  }
}

TEST(FileFaults, InjectedErrorsAndTheWriteHookAreThereOnlyWhenSet) {
  struct Hooks {
    void (*fail)(int);
    int (*injected)();
  };
  const Hooks hooks[] = {{&FailRenamesWith, &InjectedRenameError},
                         {&FailReservationsWith, &InjectedReservationError},
                         {&FailTruncationsWith, &InjectedTruncationError},
                         {&FailClosesWith, &InjectedCloseError}};
  for (const Hooks& h : hooks) {
    EXPECT_EQ(h.injected(), 0) << "off by default";
    h.fail(EXDEV);
    for (const Hooks& other : hooks) EXPECT_EQ(other.injected(), &other == &h ? EXDEV : 0) << "each on its own";
    h.fail(0);
    EXPECT_EQ(h.injected(), 0);
  }

  g_hookCalls = 0;
  CallWriteHook();
  CallBeforeEachWrite(&CountHookCall);
  CallWriteHook();
  CallWriteHook();
  CallBeforeEachWrite(nullptr);
  CallWriteHook();
  EXPECT_EQ(g_hookCalls, 2);
}

}  // namespace
}  // namespace malvedon
