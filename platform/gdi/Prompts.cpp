/*
 * Keeps one process-wide flag that both versions of MessageBoxA read at each call.
 */
#include "platform/gdi/Prompts.h"

namespace malvedon {
namespace {

bool g_promptsAllowed = true;

}  // namespace

void AllowPrompts(bool allowed) { g_promptsAllowed = allowed; }

bool PromptsAllowed() { return g_promptsAllowed; }

}  // namespace malvedon
