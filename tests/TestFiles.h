// Helpers shared by the tests: BMP files built in code, temporary folders,
// and running the built executable.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bitmap/BmpReader.h"
#include "bitmap/DibBlock.h"
#include "bitmap/DibLayout.h"

namespace malvedon::test {

// Bytes of a file or a block; the blocks' own type, so that the two compare.
using Bytes = ByteBuffer;

// Fields of a BMP file to build. Defaults give a 1 × 1 24-bit bottom-up file
// with a file header and a computed bfOffBits.
struct BmpFields {
  std::uint32_t headerSize = kInfoHeaderBytes;  // 12, 40, 52, 56, 108, 124 or anything else
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = BI_RGB;
  std::uint32_t sizeImage = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
  bool fileHeader = true;
  std::int64_t offBits = -1;  // -1: header + masks + table
  Bytes masks;   // after a 12/40-byte header; into the header's mask fields (as far as
                 // they go) for 52, 56, 108 and 124
  Bytes table;   // colour entries as written (3 bytes each for a core header)
  Bytes pixels;  // the pixel array as written
};

// The bytes of a BMP file with the given fields.
Bytes MakeBmpBytes(const BmpFields& fields);

// The bytes of a packed DIB as a DibBlock holds it (header, masks, table,
// pixels: the file header left out) with the given fields; biSizeImage is the
// number of pixel bytes given unless set.
Bytes MakePackedDib(BmpFields fields);

struct Rgb {
  std::uint8_t blue = 0, green = 0, red = 0;
};

// A 24-bit pixel array: rows of 3 × width bytes padded to 4, bottom row first
// (top row first when `topDown`); pixel(x, y) gives the colour, y counted
// from the top.
Bytes Make24BitPixels(int width, int height, const std::function<Rgb(int x, int y)>& pixel,
                      bool topDown = false);

// A whole 24-bit file.
Bytes Make24BitBmp(int width, int height, const std::function<Rgb(int x, int y)>& pixel);

// A fresh empty folder, removed with its content at the end of the scope.
struct TempDir {
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  std::filesystem::path path;
};

// Makes folders inside one another under `base`, each named with up to 255
// letters (the most a name may have), so that the path of the innermost one,
// with a separator after it, is `length` characters long; yields that path.
std::filesystem::path MakeDeepFolder(const std::filesystem::path& base, std::size_t length);

void WriteFile(const std::filesystem::path& path, const Bytes& bytes);
Bytes ReadFile(const std::filesystem::path& path);

// The project's source folder, and the conformance suite in the folder the
// CMake variable MALVEDON_SUITE_DIR names (../shared beside the project by
// default).
std::filesystem::path SourceDir();
std::filesystem::path SuiteDir();     // MALVEDON_SUITE_DIR/bmpsuite
std::filesystem::path SuiteRefDir();  // MALVEDON_SUITE_DIR/bmpsuite-ref
// True when both are there.
bool HaveSuite();
// True when the environment variable MALVEDON_REQUIRE_SUITE is set and not
// empty: then a missing suite fails the tests that need it instead of
// skipping them.
bool SuiteRequired();

// Skips the current test when the conformance suite is not there (or fails
// it where the suite is required).
#define MALVEDON_NEED_SUITE()                                                       \
  do {                                                                              \
    if (!::malvedon::test::HaveSuite()) {                                           \
      if (::malvedon::test::SuiteRequired())                                        \
        FAIL() << "no conformance suite at " << ::malvedon::test::SuiteDir();       \
      GTEST_SKIP() << "no conformance suite at " << ::malvedon::test::SuiteDir();   \
    }                                                                               \
  } while (false)

struct ToolResult {
  int exitCode = -1;   // as the operating system delivers it
  std::string output;  // everything written to standard output
  std::string error;   // everything written to standard error
};

// Runs the built malvedon in `dir` with the given arguments. The environment
// variable MALVEDON_TOOL_COMMAND, when set, is the command that starts the
// tool instead (e.g. the Windows build under an emulator), used as it stands.
ToolResult RunTool(const std::filesystem::path& dir, const std::vector<std::string>& args);

// The shell command that runs the tool under test with `args`, each quoted.
std::string ToolCommand(const std::vector<std::string>& args);
// True when MALVEDON_TOOL_COMMAND names another build to test.
bool ToolIsEmulated();

// `text` as the tool under test prints it: with carriage return and line
// feed when MALVEDON_TOOL_NEWLINE is "crlf" (a Windows build), else as given.
std::string ToolText(const std::string& text);

// Runs `action` with standard input read from the descriptor `input` and
// standard error sent to a temporary file; yields what was written to
// standard error. Both are put back afterwards.
std::string CaptureStandardError(const std::function<void()>& action, int input);

// Reads `bytes` as a BMP file, from memory, as LoadBmpFile reads a file.
std::optional<DibBlock> LoadBmpBytes(const Bytes& bytes, BmpLoadInfo* info = nullptr,
                                     const BmpReadOptions& options = {});

// The 40 header bytes of a block (which must hold at least 40 bytes).
BITMAPINFOHEADER HeaderOf(const DibBlock& block);

// `count` bytes, none of them zero and each unlike its neighbours, so that
// shifted, reversed or zero-filled data shows.
Bytes PatternBytes(std::size_t count, std::uint8_t seed = 0);

// A random BI_RLE8 (`nibbles` false) or BI_RLE4 stream for an image `width`
// wide and about `rows` rows high: runs of one or two colours, stored runs,
// ends of line, deltas (some jumping many rows), rows running past the right
// edge, and an end that may be an end of bitmap, a command cut short or just
// the last byte.
Bytes RandomRunLengthStream(std::mt19937& random, bool nibbles, int width, int rows);

// `count` random bytes.
Bytes RandomBytes(std::mt19937& random, std::size_t count);

// The fields of an image of `bitCount` bits and `compression`, `width` x
// `height`, with random pixels or a random run-length stream, a random
// table (now and then shorter than the indices) and, for BI_BITFIELDS,
// 10-bit masks at 32 bits or 5-6-5 ones at 16.
BmpFields RandomBmpFields(std::mt19937& random, std::uint16_t bitCount, std::uint32_t compression, int width,
                          int height);

// The low 8 bits of a status, as an 8-bit exit code delivers it.
int ExitCodeOf(int status);

}  // namespace malvedon::test
