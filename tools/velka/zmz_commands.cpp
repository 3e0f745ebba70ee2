// velka zmz: converts maze map files (".ZMZ") to a readable text drawing and
// back, and draws a floor as a PNG plan.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "engine/dungeon/maze_grid.h"
#include "engine/dungeon/maze_text.h"
#include "platform/png_file.h"
#include "tools/velka/commands.h"
#include "tools/velka/tool_files.h"

namespace {

using velka::tools::ReadFile;
using velka::tools::WriteFile;

// Help goes to stdout; a usage error prints the same text to stderr.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: velka zmz totext MAP.ZMZ OUT.txt\n"
               "       velka zmz fromtext DRAWING.txt OUT.ZMZ\n"
               "       velka zmz plan MAP.ZMZ|DRAWING.txt OUT.png\n"
               "\n"
               "The drawing has a line \"zmz\", then 81 lines of 81 characters, one per map\n"
               "byte: '+' posts; walls ' ' open, '-' or '|' wall, 'D' door, ':' a wall that\n"
               "can be walked through, 'X' a door that does not open; cells '.' (byte 0).\n"
               "Any other byte is '*' (a cell) or '?' with its value on a line after the\n"
               "drawing: \"cell X Y VALUE\" or \"byte ROW COLUMN VALUE\". '#' starts a comment line.\n"
               "plan: 16 pixels a cell; walls black, doors brown, walk-through walls grey,\n"
               "locked doors red, other codes purple; cell bytes in hexadecimal.\n");
}

// Used only by the plan mode to decide whether its input is a drawing or a ZMZ file.
bool EndsWith(const std::string& s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A map file, from a ZMZ file or a drawing.
bool LoadMap(const std::string& path, bool drawing, std::vector<uint8_t>& zmz) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(path, bytes)) {
    std::fprintf(stderr, "velka zmz: %s: cannot read the file\n", path.c_str());
    return false;
  }
  // A drawing is turned into map bytes by ParseMazeText, and its error is printed after the path.
  if (drawing) {
    std::string error;
    if (!velka::ParseMazeText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                              zmz, error)) {
      std::fprintf(stderr, "velka zmz: %s: %s\n", path.c_str(), error.c_str());
      return false;
    }
    return true;
  }
  // A ZMZ file shorter than kZmzSize is refused, while a longer one is cut to kZmzSize after a
  // warning, so zmz always ends up with exactly kZmzSize bytes. The messages spell out 6561 (81
  // lines of 81 bytes), which has to be kept in step with kZmzSize.
  if (bytes.size() < size_t(velka::kZmzSize)) {
    std::fprintf(stderr, "velka zmz: %s: %zu bytes, a map has 6561\n", path.c_str(), bytes.size());
    return false;
  }
  if (bytes.size() > size_t(velka::kZmzSize))
    std::fprintf(stderr, "velka zmz: %s: the %zu bytes after the first 6561 are ignored\n", path.c_str(),
                 bytes.size() - size_t(velka::kZmzSize));
  bytes.resize(size_t(velka::kZmzSize));
  zmz = std::move(bytes);
  return true;
}

// Adds the error message to WriteFile's result, so that each mode can just return 0 or 1.
bool Write(const std::string& path, const void* data, size_t size) {
  if (WriteFile(path, data, size)) return true;
  std::fprintf(stderr, "velka zmz: %s: cannot write the file\n", path.c_str());
  return false;
}

}  // namespace

// argv[1] is the mode, argv[2] the input and argv[3] the output. The exit code is 0 on success, 1
// when a file cannot be read, parsed or written, and 64 for wrong arguments or an unknown mode.
int CmdZmz(int argc, char** argv) {
  // Help is given only when "--help" or "-h" is the sole argument.
  if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    Usage(stdout);
    return 0;
  }
  if (argc != 4) {
    Usage(stderr);
    return 64;
  }
  std::string mode = argv[1], in = argv[2], out = argv[3];
  std::vector<uint8_t> zmz;
  if (mode == "totext") {
    if (!LoadMap(in, false, zmz)) return 1;
    std::string text = velka::FormatMazeText(zmz);
    return Write(out, text.data(), text.size()) ? 0 : 1;
  }
  if (mode == "fromtext") {
    if (!LoadMap(in, true, zmz)) return 1;
    return Write(out, zmz.data(), zmz.size()) ? 0 : 1;
  }
  if (mode == "plan") {
    // Only ".txt" and ".TXT" select a drawing; any other name, ".Txt" included, is read as a ZMZ
    // file.
    if (!LoadMap(in, EndsWith(in, ".txt") || EndsWith(in, ".TXT"), zmz)) return 1;
    int w = 0, h = 0;
    // DrawMazePlan sets w and h to the image size that the pixel buffer holds.
    std::vector<uint32_t> px = velka::DrawMazePlan(zmz, w, h);
    if (!velka::platform::WriteRgbPng(out, px.data(), w, h)) {
      std::fprintf(stderr, "velka zmz: %s: cannot write the file\n", out.c_str());
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "velka zmz: unknown mode \"%s\" (see velka zmz --help)\n", mode.c_str());
  return 64;
}
