/*
 * Gives the tests their input data and their view of the built tool. MakeBmpBytes is where BMP
 * bytes are put together; MakePackedDib and Make24BitBmp fill in fields and go through it. The
 * random builders draw from a generator the caller owns, so a fixed seed repeats a case. RunTool
 * assembles a shell command, sends the tool's output to files and reads them back. Environment
 * variables decide which tool runs and how its line ends look.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "bitmap/BmpReader.h"

#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace malvedon::test {

// Joins header, masks, table and pixels in file order and adds the file header last, once the
// sizes are known. The fields are not checked for sense, so a test can build files whose fields
// contradict each other.
Bytes MakeBmpBytes(const BmpFields& f) {
  const bool core = f.headerSize == kCoreHeaderBytes;
  // The later versions of the 40-byte header hold the masks in their own
  // fields.
  const bool masksInHeader = f.headerSize == kV2HeaderBytes || f.headerSize == kV3HeaderBytes ||
                             f.headerSize == kV4HeaderBytes || f.headerSize == kV5HeaderBytes;
  // At least 40 bytes, because outside the 12-byte case a whole BITMAPINFOHEADER is written into
  // it: a headerSize of 16 gives 40 bytes with 16 in biSize.
  Bytes header(std::max<std::uint32_t>(f.headerSize, kInfoHeaderBytes), 0);
  if (core) {
    header.resize(kCoreHeaderBytes);
    PutU32(&header[0], kCoreHeaderBytes);
    PutU16(&header[4], static_cast<std::uint16_t>(f.width));
    PutU16(&header[6], static_cast<std::uint16_t>(f.height));
    PutU16(&header[8], f.planes);
    PutU16(&header[10], f.bitCount);
  } else {
    BITMAPINFOHEADER h;
    h.biSize = f.headerSize;
    h.biWidth = f.width;
    h.biHeight = f.height;
    h.biPlanes = f.planes;
    h.biBitCount = f.bitCount;
    h.biCompression = f.compression;
    h.biSizeImage = f.sizeImage;
    h.biClrUsed = f.clrUsed;
    h.biClrImportant = f.clrImportant;
    WriteInfoHeader(header.data(), h);
    if (masksInHeader) {
      // Mask bytes past the header's end are dropped: a 52-byte header has room for 12 of them,
      // three masks.
      const std::size_t fit = std::min<std::size_t>(f.masks.size(), f.headerSize - kV5RedMaskOffset);
      std::copy(f.masks.begin(), f.masks.begin() + static_cast<std::ptrdiff_t>(fit),
                header.begin() + kV5RedMaskOffset);
    }
  }
  Bytes body = header;
  if (!masksInHeader) body.insert(body.end(), f.masks.begin(), f.masks.end());
  body.insert(body.end(), f.table.begin(), f.table.end());
  // Taken before the pixels are added, so it is where they start: 14 + 40 = 54 for a plain 24-bit
  // file.
  const std::size_t offBits = body.size() + (f.fileHeader ? kFileHeaderBytes : 0);
  body.insert(body.end(), f.pixels.begin(), f.pixels.end());
  if (!f.fileHeader) return body;

  Bytes file(kFileHeaderBytes, 0);
  PutU16(&file[0], kBmpSignature);
  PutU32(&file[2], static_cast<std::uint32_t>(body.size() + kFileHeaderBytes));
  PutU32(&file[10], static_cast<std::uint32_t>(f.offBits >= 0 ? f.offBits : offBits));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

Bytes MakePackedDib(BmpFields fields) {
  fields.fileHeader = false;
  if (fields.sizeImage == 0) fields.sizeImage = static_cast<std::uint32_t>(fields.pixels.size());
  return MakeBmpBytes(fields);
}

Bytes Make24BitPixels(int width, int height, const std::function<Rgb(int, int)>& pixel,
                      bool topDown) {
  const std::size_t stride = static_cast<std::size_t>(DibRowBytes(24, width));
  // Filled with zeros, so the padding at the end of each row needs no writing.
  Bytes out(stride * static_cast<std::size_t>(height), 0);
  for (int row = 0; row < height; ++row) {
    const int y = topDown ? row : height - 1 - row;
    for (int x = 0; x < width; ++x) {
      const Rgb c = pixel(x, y);
      std::uint8_t* p = &out[row * stride + 3 * static_cast<std::size_t>(x)];
      p[0] = c.blue;
      p[1] = c.green;
      p[2] = c.red;
    }
  }
  return out;
}

Bytes Make24BitBmp(int width, int height, const std::function<Rgb(int, int)>& pixel) {
  BmpFields f;
  f.width = width;
  f.height = height;
  f.pixels = Make24BitPixels(width, height, pixel);
  return MakeBmpBytes(f);
}

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 rng(seed());
  for (;;) {
    path = std::filesystem::temp_directory_path() / ("malvedon-test-" + std::to_string(rng()));
    // False means the name is taken and another number is tried; other failures throw and so end
    // the loop.
    if (std::filesystem::create_directory(path)) break;
  }
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(path, ignored);
}

// The base must exist, end without a separator, and be shorter than length by 1 or by at least 3,
// since a name needs a separator and a letter. From a base of 10 characters to a length of 300,
// 289 are left: the first step takes 256 (a separator and 255 letters), the second 33, and the
// closing separator makes 300.
std::filesystem::path MakeDeepFolder(const std::filesystem::path& base, std::size_t length) {
  std::filesystem::path folder = base;
  // Each step adds a separator and a name; the last leaves room for the
  // separator after it.
  std::size_t left = length - base.string().size() - 1;
  for (char letter = 'a'; left > 0; letter = letter == 'z' ? 'a' : static_cast<char>(letter + 1)) {
    std::size_t step = std::min<std::size_t>(256, left);
    // With 257 left, a step of 256 would strand 1, so 255 is taken and 2 remain.
    if (left - step == 1) --step;  // a step of one character could hold no name
    folder /= std::string(step - 1, letter);
    std::filesystem::create_directory(folder);
    left -= step;
  }
  return folder / "";
}

void WriteFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path SourceDir() { return MALVEDON_SOURCE_DIR; }
std::filesystem::path SuiteDir() { return std::filesystem::path(MALVEDON_SUITE_DIR) / "bmpsuite"; }
std::filesystem::path SuiteRefDir() { return std::filesystem::path(MALVEDON_SUITE_DIR) / "bmpsuite-ref"; }

bool HaveSuite() {
  return std::filesystem::is_directory(SuiteDir() / "g") && std::filesystem::is_directory(SuiteRefDir());
}

bool SuiteRequired() {
  const char* required = std::getenv("MALVEDON_REQUIRE_SUITE");
  return required != nullptr && *required != '\0';
}

namespace {

std::string ShellQuote(const std::string& s) {
  std::string out(1, '\'');
  for (char c : s) {
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

}  // namespace

std::string ToolCommand(const std::vector<std::string>& args) {
  const char* toolCommand = std::getenv("MALVEDON_TOOL_COMMAND");
  // ToolIsEmulated has ruled out null here. The variable goes in unquoted, so it may hold a
  // command with arguments of its own.
  std::string command = ToolIsEmulated() ? toolCommand : ShellQuote(MALVEDON_EXE);
  for (const std::string& a : args) {
    command += ' ';
    command += ShellQuote(a);
  }
  return command;
}

bool ToolIsEmulated() {
  const char* toolCommand = std::getenv("MALVEDON_TOOL_COMMAND");
  return toolCommand != nullptr && *toolCommand != '\0';
}

// The folder has to be an absolute path, since the redirections are opened after the cd. The two
// output files lie in it while the tool runs and are removed before the return.
ToolResult RunTool(const std::filesystem::path& dir, const std::vector<std::string>& args) {
  const std::filesystem::path outFile = dir / ".tool-output";
  const std::filesystem::path errorFile = dir / ".tool-error";
  std::string command = "cd ";
  command += ShellQuote(dir.string());
  command += " && ";
  command += ToolCommand(args);
  command += " > ";
  command += ShellQuote(outFile.string());
  command += " </dev/null 2> ";
  // A file, not the test's own standard error: an emulator may leave
  // services running that would hold on to it.
  command += ShellQuote(errorFile.string());
  ToolResult result;
  const int raw = std::system(command.c_str());
#ifdef _WIN32
  result.exitCode = raw;
#else
  // -1 stands for a command that did not exit by itself, such as one ended by a signal.
  result.exitCode = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  const Bytes out = ReadFile(outFile);
  result.output.assign(out.begin(), out.end());
  const Bytes error = ReadFile(errorFile);
  result.error.assign(error.begin(), error.end());
  std::filesystem::remove(outFile);
  std::filesystem::remove(errorFile);
  return result;
}

#ifndef _WIN32
std::string CaptureStandardError(const std::function<void()>& action, int input) {
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) return "(no temporary file)";
  // Text still buffered must leave before the descriptor is switched, and again before it is
  // switched back, or it would land in the wrong place.
  std::fflush(stderr);
  const int savedError = dup(STDERR_FILENO);
  const int savedInput = dup(STDIN_FILENO);
  dup2(fileno(sink), STDERR_FILENO);
  dup2(input, STDIN_FILENO);
  action();
  std::fflush(stderr);
  dup2(savedError, STDERR_FILENO);
  dup2(savedInput, STDIN_FILENO);
  close(savedError);
  close(savedInput);
  std::string captured;
  std::rewind(sink);
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) captured += static_cast<char>(c);
  std::fclose(sink);
  return captured;
}
#endif

std::optional<DibBlock> LoadBmpBytes(const Bytes& bytes, BmpLoadInfo* info, const BmpReadOptions& options) {
  PlatformFile file;
  if (!OpenMemoryForReading(bytes.data(), bytes.size(), file)) return std::nullopt;
  return ReadBmpFile(file, info, options);
}

BITMAPINFOHEADER HeaderOf(const DibBlock& block) { return ReadInfoHeader(block.bytes.data()); }

// The values run from 1 to 255, 7 apart with wrapping, and repeat after 255 bytes: seed 0 starts
// 1, 8, 15.
Bytes PatternBytes(std::size_t count, std::uint8_t seed) {
  Bytes out(count);
  for (std::size_t i = 0; i < count; ++i)
    out[i] = static_cast<std::uint8_t>((i * 7 + seed) % 255 + 1);
  return out;
}

// A random run-length stream for an image `width` wide: runs of one or two
// colours, stored runs, ends of line, deltas (some jumping strips), rows
// running past the right edge, and an end that may be an end of bitmap, a
// command cut short or just the last byte.
Bytes RandomRunLengthStream(std::mt19937& random, bool nibbles, int width, int rows) {
  // n must not be 0, so the image has to be at least 1 wide.
  const auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  Bytes s;
  int y = 0;
  // Goes on past the image's height, so a reader also meets commands beyond the last row.
  while (y < rows + 3) {
    const std::uint32_t kind = pick(100);
    if (kind < 55) {
      s.push_back(static_cast<std::uint8_t>(1 + pick(width < 255 ? width : 255)));
      s.push_back(static_cast<std::uint8_t>(pick(256)));
    } else if (kind < 75) {
      // Counts start at 3 because 0, 1 and 2 after a zero byte mean end of line, end of bitmap and
      // delta.
      const std::uint32_t n = 3 + pick(60);
      s.push_back(0);
      s.push_back(static_cast<std::uint8_t>(n));
      const std::uint32_t bytes = nibbles ? (n + 1) / 2 : n;
      // Stored data is padded to an even number of bytes: 5 nibbles take 3 bytes and get a fourth.
      for (std::uint32_t k = 0; k < bytes + (bytes & 1); ++k) s.push_back(static_cast<std::uint8_t>(pick(256)));
    } else if (kind < 93) {
      s.insert(s.end(), {0, 0});
      ++y;
    } else {
      const std::uint32_t dy = pick(4) == 0 ? pick(256) : pick(3);
      s.insert(s.end(), {0, 2, static_cast<std::uint8_t>(pick(256)), static_cast<std::uint8_t>(dy)});
      y += static_cast<int>(dy);
    }
    if (pick(3000) == 0) break;  // the stream stops in the middle of the image
  }
  switch (pick(4)) {
    case 0: s.insert(s.end(), {0, 1}); break;   // end of bitmap
    case 1: s.insert(s.end(), {0, 9, 1}); break;  // a stored run cut short
    case 2: s.push_back(7); break;               // one byte left over
    default: break;
  }
  return s;
}

Bytes RandomBytes(std::mt19937& random, std::size_t count) {
  Bytes bytes(count);
  for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

BmpFields RandomBmpFields(std::mt19937& random, std::uint16_t bitCount, std::uint32_t compression, int width,
                          int height) {
  BmpFields f;
  f.width = width;
  f.height = height;
  f.bitCount = bitCount;
  f.compression = compression;
  if (bitCount <= 8) {
    // Now and then fewer entries than indices: those past the table are black.
    const std::uint32_t full = 1u << bitCount;
    // From 1 to full but not 0, which in a header stands for a full table.
    f.clrUsed = random() % 4 == 0 ? 1 + static_cast<std::uint32_t>(random() % full) : full;
    f.table = RandomBytes(random, 4 * f.clrUsed);
  }
  if (compression == BI_BITFIELDS) {
    const std::uint32_t wide[3] = {0x3FF00000, 0x000FFC00, 0x000003FF};
    const std::uint32_t narrow[3] = {0xF800, 0x07E0, 0x001F};
    const std::uint32_t* m = bitCount == 32 ? wide : narrow;
    f.masks = Bytes(12);
    for (int i = 0; i < 3; ++i) PutU32(&f.masks[static_cast<std::size_t>(4 * i)], m[i]);
  }
  if (IsRunLengthCompression(compression)) {
    f.pixels = RandomRunLengthStream(random, compression == BI_RLE4, width, height);
  } else {
    // The height must not be negative here, as the product becomes a size.
    f.pixels = RandomBytes(random, static_cast<std::size_t>(DibRowBytes(bitCount, width) * height));
  }
  return f;
}


// Where codes hold 8 bits, -110 becomes 146; Windows delivers the whole status.
int ExitCodeOf(int status) {
#ifdef _WIN32
  return status;
#else
  return static_cast<int>(static_cast<unsigned>(status) & 0xFFu);
#endif
}

// Expects bare line feeds: one that already has a carriage return would get a second.
std::string ToolText(const std::string& text) {
  const char* newline = std::getenv("MALVEDON_TOOL_NEWLINE");
  if (newline == nullptr || std::string(newline) != "crlf") return text;
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace malvedon::test
