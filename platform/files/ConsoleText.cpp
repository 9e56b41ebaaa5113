/*
 * Text leaves by one of two routes: a Windows console gets UTF-16 through WriteConsoleW, and any
 * other stream gets the bytes through fwrite. WriteText tries the console first and falls back to
 * the bytes. WriteLine escapes its text before adding the line feed, which therefore stays a real
 * one.
 */
#include "platform/files/ConsoleText.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/files/WindowsPaths.h"
#endif

namespace malvedon {
namespace {

bool WriteBytes(std::FILE* stream, std::string_view text) {
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // The flush stands first so that it runs even after a short write.
  return std::fflush(stream) == 0 && written;
}

#ifdef _WIN32
// True when `stream` is a console window, whose own output takes UTF-16.
bool WriteToConsole(std::FILE* stream, std::string_view text, bool& written) {
  const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  DWORD mode = 0;
  // GetConsoleMode fails for a file or a pipe; false then tells WriteText that nothing was
  // written.
  if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) return false;
  // WriteConsoleW bypasses the stream's buffer, so earlier text must go out first.
  std::fflush(stream);
  const std::wstring wide = ToWide(text);
  written = true;
  for (std::size_t done = 0; done < wide.size();) {
    // 40000 units go out as 16384, 16384 and 7232.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(wide.size() - done, 1u << 14));
    DWORD n = 0;
    // Without the check for zero, a call that writes nothing would repeat forever.
    if (!WriteConsoleW(handle, wide.data() + done, chunk, &n, nullptr) || n == 0) {
      written = false;
      break;
    }
    done += n;
  }
  return true;
}
#endif

}  // namespace

std::string EscapeControlCharacters(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Unsigned, so that UTF-8 bytes from 0x80 up pass unchanged.
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      // High digit first: 0x1B becomes \x1b.
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

bool WriteLine(std::FILE* stream, std::string_view text) {
  return WriteText(stream, EscapeControlCharacters(text) + "\n");
}

bool WriteText(std::FILE* stream, std::string_view text, LineEnds ends) {
#ifdef _WIN32
  bool written = false;
  if (WriteToConsole(stream, text, written)) return written;
  if (ends == LineEnds::kLineFeeds) {
    // Pending text must leave under the old mode.
    std::fflush(stream);
    const int fd = _fileno(stream);
    const int previous = _setmode(fd, _O_BINARY);
    written = WriteBytes(stream, text);
    if (previous != -1) _setmode(fd, previous);
    return written;
  }
#else
  (void)ends;
#endif
  return WriteBytes(stream, text);
}

}  // namespace malvedon
