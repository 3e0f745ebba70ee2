// velka ggp: converts PNG pictures (with an optional cell list) to GGP images
// and GGP images back to PNG pictures and their cell lists.
#include <array>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/image/ggp_writer.h"
#include "tools/velka/commands.h"
#include "tools/velka/tool_files.h"

namespace {

using velka::CellRecord;

// Prints the help text to `to`; CmdGgp sends it to stderr when the call is wrong and to stdout for
// --help or -h.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: velka ggp encode PICTURE.png OUT.GGP [--cells CELLS.txt] [--key HEX16]\n"
               "       velka ggp decode IMAGE.GGP OUT.png [--cells CELLS.txt]\n"
               "\n"
               "encode: packs an 8-bit RGB or RGBA PNG picture into a GGP image. A cell list\n"
               "        gives one cell per line: \"number x y srcX srcY width height\", numbers\n"
               "        counting from 1; '#' starts a comment. --key sets the 8 scrambling\n"
               "        bytes (16 hexadecimal digits). OUT.GGP's name must fit an archive:\n"
               "        at most 12 bytes with its extension.\n"
               "decode: writes the PNG picture inside a GGP image and, when the image has a\n"
               "        cell table, its cell list (to --cells, or beside OUT as OUT.cells).\n");
}

using velka::tools::ReadFile;
using velka::tools::WriteFile;

// The text must be exactly 16 characters, and each pair of them gives one byte: "00112233445566FF"
// gives 00, 11, 22, and so on up to FF.
bool ParseKey(const char* text, std::array<uint8_t, 8>& key) {
  if (std::strlen(text) != 16) return false;
  for (int i = 0; i < 8; ++i) {
    unsigned v = 0;
    if (std::sscanf(text + 2 * i, "%2x", &v) != 1) return false;
    for (int k = 0; k < 2; ++k) {
      // sscanf's %2x would also accept a leading space or sign, so both characters are checked to
      // be hexadecimal digits as well.
      if (!std::isxdigit(static_cast<unsigned char>(text[2 * i + k]))) return false;
    }
    key[size_t(i)] = static_cast<uint8_t>(v);
  }
  return true;
}

int Encode(const std::string& in, const std::string& out, const char* cellsPath,
           const std::array<uint8_t, 8>& key) {
  // The output name is checked before anything is read, so a name that cannot go into an archive
  // fails at once.
  if (!velka::tools::CheckPackableOutput("ggp", out)) return 1;
  std::vector<uint8_t> png;
  if (!ReadFile(in, png)) {
    std::fprintf(stderr, "velka ggp: %s: cannot read the file\n", in.c_str());
    return 1;
  }
  velka::ggp::PngPicture pic;
  std::string error;
  if (!velka::ggp::DecodePng(png, pic, error)) {
    std::fprintf(stderr, "velka ggp: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  std::vector<CellRecord> cells;
  if (cellsPath != nullptr) {
    std::vector<uint8_t> text;
    if (!ReadFile(cellsPath, text)) {
      std::fprintf(stderr, "velka ggp: %s: cannot read the file\n", cellsPath);
      return 1;
    }
    if (!velka::ggp::ParseCellList(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()),
                                   cells, error)) {
      std::fprintf(stderr, "velka ggp: %s: %s\n", cellsPath, error.c_str());
      return 1;
    }
    // A cell that reaches outside the picture only produces a warning and is still packed. The
    // warning numbers cells from 1, as the list does.
    for (size_t i = 0; i < cells.size(); ++i) {
      const CellRecord& c = cells[i];
      if (c.srcX < 0 || c.srcY < 0 || c.srcX + c.width > pic.width || c.srcY + c.height > pic.height) {
        std::fprintf(stderr, "velka ggp: %s: warning: cell %zu reaches outside the %d x %d picture\n",
                     cellsPath, i + 1, pic.width, pic.height);
      }
    }
  }
  // BuildGgp receives the PNG bytes as they were read, not the decoded pixels. A null cell pointer
  // is passed when --cells was not given, which is not the same as passing an empty list that was.
  auto file = velka::ggp::BuildGgp(png, pic.width, pic.height, cellsPath ? &cells : nullptr, key);
  if (!WriteFile(out, file.data(), file.size())) {
    std::fprintf(stderr, "velka ggp: %s: cannot write the file\n", out.c_str());
    return 1;
  }
  std::printf("%s: %d x %d %s, %zu cells, %zu bytes\n", out.c_str(), pic.width, pic.height,
              pic.kind == velka::GT_ARGB ? "RGBA" : "RGB", cells.size(), file.size());
  return 0;
}

int Decode(const std::string& in, const std::string& out, const char* cellsPath) {
  std::vector<uint8_t> file;
  if (!ReadFile(in, file)) {
    std::fprintf(stderr, "velka ggp: %s: cannot read the file\n", in.c_str());
    return 1;
  }
  velka::ggp::GgpParts parts;
  std::string error;
  if (!velka::ggp::ParseGgp(file, parts, error)) {
    std::fprintf(stderr, "velka ggp: %s: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  velka::ggp::PngPicture pic;
  // The embedded PNG is decoded only to check it and to report its size and kind. The file written
  // out is the embedded bytes, unchanged.
  if (!velka::ggp::DecodePng(parts.png, pic, error)) {
    std::fprintf(stderr, "velka ggp: %s: the PNG inside: %s\n", in.c_str(), error.c_str());
    return 1;
  }
  if (!WriteFile(out, parts.png.data(), parts.png.size())) {
    std::fprintf(stderr, "velka ggp: %s: cannot write the file\n", out.c_str());
    return 1;
  }
  size_t cellCount = 0;
  if (parts.hasCellTable) {
    // Records 0 and count - 1 frame the table; the cells are the ones between.
    std::vector<CellRecord> cells;
    // The first and last records are dropped. A table of five records gives cells 1 to 3, and a
    // table of two or fewer gives no cells.
    if (parts.table.size() > 2) cells.assign(parts.table.begin() + 1, parts.table.end() - 1);
    cellCount = cells.size();
    std::string path = cellsPath ? cellsPath : out;
    // By default the cell list goes beside OUT with its extension replaced. A dot counts only if
    // it comes after the last '/': "pic.png" gives "pic.cells" and "dir.v/pic" gives
    // "dir.v/pic.cells".
    if (!cellsPath) {
      size_t dot = path.find_last_of('.');
      size_t slash = path.find_last_of('/');
      if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.resize(dot);
      path += ".cells";
    }
    std::string text = velka::ggp::FormatCellList(cells);
    if (!WriteFile(path, text.data(), text.size())) {
      std::fprintf(stderr, "velka ggp: %s: cannot write the file\n", path.c_str());
      return 1;
    }
    std::printf("%s: %zu cells\n", path.c_str(), cellCount);
  }
  std::printf("%s: %d x %d %s\n", out.c_str(), pic.width, pic.height,
              pic.kind == velka::GT_ARGB ? "RGBA" : "RGB");
  return 0;
}

}  // namespace

int CmdGgp(int argc, char** argv) {
  if (argc < 2 || !std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
    Usage(argc < 2 ? stderr : stdout);
    // Usage errors exit with 64, while help asked for with --help or -h exits with 0.
    return argc < 2 ? 64 : 0;
  }
  const std::string mode = argv[1];
  std::vector<std::string> files;
  const char* cells = nullptr;
  std::array<uint8_t, 8> key = velka::ggp::kDefaultKey;
  for (int i = 2; i < argc; ++i) {
    // --cells takes the next argument. As the last argument it has nothing to take and is reported
    // as an unknown option.
    if (!std::strcmp(argv[i], "--cells") && i + 1 < argc) {
      cells = argv[++i];
    } else if (!std::strcmp(argv[i], "--key") && i + 1 < argc && mode == "encode") {
      if (!ParseKey(argv[++i], key)) {
        std::fprintf(stderr, "velka ggp: --key wants 16 hexadecimal digits, not \"%s\"\n", argv[i]);
        return 64;
      }
    } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
      std::fprintf(stderr, "velka ggp: unknown option \"%s\"\n", argv[i]);
      Usage(stderr);
      return 64;
    } else {
      files.push_back(argv[i]);
    }
  }
  if ((mode != "encode" && mode != "decode") || files.size() != 2) {
    Usage(stderr);
    return 64;
  }
  return mode == "encode" ? Encode(files[0], files[1], cells, key) : Decode(files[0], files[1], cells);
}
