/*
 * Prepares names for the wide Windows calls and puts system errors into UTF-8 words. WindowsPath
 * widens a name and passes it to ExtendedPath, which falls back to the path it was given when the
 * full path cannot be had. DescribeSystemError brings its text back through FromWide.
 */
#include "platform/files/WindowsPaths.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "platform/files/WideText.h"

namespace malvedon {
namespace {

// Below this length every call takes a path as it is.
constexpr std::size_t kShortPathLimit = 240;

bool StartsWith(const std::wstring& text, const wchar_t* prefix) {
  return text.compare(0, std::wstring_view(prefix).size(), prefix) == 0;
}

}  // namespace

std::wstring ToWide(std::string_view text) {
  const std::u16string wide = Utf8ToUtf16(text);
  // wchar_t has 16 bits on Windows, so units copy across one for one.
  return std::wstring(wide.begin(), wide.end());
}

std::string FromWide(std::wstring_view text) {
  const std::u16string wide(text.begin(), text.end());
  return Utf16ToUtf8(wide);
}

std::wstring ExtendedPath(const std::wstring& path) {
  if (path.size() < kShortPathLimit || StartsWith(path, L"\\\\?\\") || StartsWith(path, L"\\\\.\\")) return path;
  std::wstring full(path.size() + MAX_PATH, L'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Returns the length without the terminator on success, but the size needed with it when the
    // buffer is too small; hence the test below and the second attempt.
    const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return path;
    if (n < full.size()) {
      full.resize(n);
      // The prefix turns off path normalization, so it goes on the full path only.
      // \\server\share\f becomes \\?\UNC\server\share\f.
      if (StartsWith(full, L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
      return L"\\\\?\\" + full;
    }
    full.assign(n + 1, L'\0');
  }
  return path;
}

std::wstring WindowsPath(const std::string& name) { return ExtendedPath(ToWide(name)); }

std::string DescribeSystemError(unsigned long error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in `text`, so LocalFree must release
  // it. Inserts are ignored because no arguments are passed.
  const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                     FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
                                 nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring words = n != 0 && text != nullptr ? std::wstring(text, n) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!words.empty() && (words.back() == L' ' || words.back() == L'\r' || words.back() == L'\n' ||
                            words.back() == L'.'))
    words.pop_back();
  if (words.empty()) return "system error " + std::to_string(error);
  return FromWide(words);
}

}  // namespace malvedon
