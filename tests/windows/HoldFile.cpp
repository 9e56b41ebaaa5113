// Holds a file as another program may while the tool writes it, until its
// standard input ends: "hold_file open NAME" keeps it open, letting others
// read it but not write it; "hold_file map NAME" keeps it mapped into its
// memory, letting others read and write it but not change its length.
// Prints "ready" once it holds the file, "failed" when it cannot.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc != 3) return 2;
  const bool map = std::wcscmp(argv[1], L"map") == 0;
  const DWORD sharing = map ? FILE_SHARE_READ | FILE_SHARE_WRITE : FILE_SHARE_READ;
  const HANDLE file =
      CreateFileW(argv[2], GENERIC_READ, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  bool held = file != INVALID_HANDLE_VALUE;
  if (held && map) {
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    held = mapping != nullptr && MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0) != nullptr;
  }
  std::printf("%s\n", held ? "ready" : "failed");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  return held ? 0 : 1;
}
