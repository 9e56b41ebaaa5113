// Text for people and scripts on the standard streams. The tool's text is
// UTF-8; a Windows console is given it through its wide-character output, so
// that every name shows as it is, and anything else (a file, a pipe) takes
// the UTF-8 bytes.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace malvedon {

enum class LineEnds {
  kStream,     // as the stream writes them (carriage return and line feed in Windows text mode)
  kLineFeeds,  // a line feed alone on every system, for output that scripts read
};

// Writes `text` to `stream` and flushes it; false when it could not be
// written whole.
bool WriteText(std::FILE* stream, std::string_view text, LineEnds ends = LineEnds::kStream);

// `text` with its control characters written out (\n, \r, \t, \xNN for the
// others), so that a name holding one cannot split a message or move the
// cursor.
std::string EscapeControlCharacters(std::string_view text);

// Writes `text`, its control characters escaped, as one line.
bool WriteLine(std::FILE* stream, std::string_view text);

}  // namespace malvedon
