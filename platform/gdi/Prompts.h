// Whether the run may ask anyone anything: the message box on Windows, the
// wait for Enter where the box is text on standard error. A run nobody
// watches (--no-prompt) must never stop for an answer.
#pragma once

namespace malvedon {

// Prompts are allowed until this says otherwise.
void AllowPrompts(bool allowed);
bool PromptsAllowed();

}  // namespace malvedon
