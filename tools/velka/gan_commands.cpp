// velka gan: builds GAN animations from PNG frames and a program file, and
// takes GAN animations apart into PNG frames and a program file that builds
// the same animation again (program file: tools/velka/gan_program.h).
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/image/gan_format.h"
#include "engine/image/gan_writer.h"
#include "engine/image/ggp_writer.h"
#include "tools/velka/commands.h"
#include "tools/velka/gan_program.h"
#include "tools/velka/tool_files.h"

namespace {

namespace fs = std::filesystem;
namespace gan = velka::gan;
using velka::tools::GanProgram;
using velka::tools::ReadFile;
using velka::tools::WriteFile;

// Prints the help text to `to`; CmdGan sends it to stderr when the call is wrong and to stdout
// when help was asked for.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: velka gan encode PROGRAM.txt OUT.GAN [FRAME.png...] [--key-only]\n"
               "       velka gan decode ANIMATION.GAN OUTDIR\n"
               "\n"
               "The program has one statement a line; '#' starts a comment:\n"
               "  frame F FILE   frame number F (1 to 128) is the PNG picture FILE (a path\n"
               "                 from the program file's folder)\n"
               "  entry E F      frame entry E (1 to 128) holds frame F (0: unused, black)\n"
               "  show N         show frame entry N (0 for black); wait N: N 24ths of a\n"
               "                 second; jump N: go on at command N; end\n"
               "The first command is command 1.\n"
               "\n"
               "encode: frames are 800 x 600 RGB or RGBA PNG pictures (alpha is dropped).\n"
               "        Without frame and entry lines in the program, the FRAME.png\n"
               "        pictures are given instead, entry N holding the N-th. Each frame\n"
               "        after the first is stored as a difference against the one before\n"
               "        when that is smaller (never with --key-only). OUT.GAN's name must\n"
               "        fit an archive: at most 12 bytes with its extension.\n"
               "decode: writes OUTDIR/frameNNN.png for each frame number NNN and\n"
               "        OUTDIR/program.txt listing frames, entries and commands, from which\n"
               "        \"velka gan encode OUTDIR/program.txt OUT.GAN\" builds it again.\n");
}

// Reads an 800 x 600 PNG picture as 0xFFRRGGBB pixels.
bool ReadFrame(const std::string& path, std::vector<uint32_t>& frame, std::string& error) {
  std::vector<uint8_t> png;
  velka::ggp::PngPicture pic;
  if (!ReadFile(path, png)) {
    error = "cannot read the file";
    return false;
  }
  if (!velka::ggp::DecodePng(png, pic, error)) return false;
  if (pic.width != gan::kWidth || pic.height != gan::kHeight) {
    error = std::to_string(pic.width) + " x " + std::to_string(pic.height) + ", frames are 800 x 600";
    return false;
  }
  // The decoded PNG pixels are read 3 bytes apiece for RGB and 4 for RGBA, where the fourth
  // (alpha) byte is skipped.
  const size_t bpp = pic.kind == velka::GT_ARGB ? 4 : 3;
  frame.resize(gan::kFramePixels);
  for (size_t p = 0; p < frame.size(); ++p) {
    const uint8_t* s = pic.pixels.data() + p * bpp;
    // Byte 0 goes to the low byte and byte 2 to bits 16 to 23, with the top byte forced to 0xFF:
    // bytes (10, 20, 30) give 0xFF1E140A. Decode's loop takes the bytes back out in the same
    // order.
    frame[p] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
  }
  return true;
}

// CmdGan calls this only with at least two arguments: the program file, the output file, and then
// any pictures.
int Encode(const std::vector<std::string>& args, bool keyOnly) {
  const std::string& programPath = args[0];
  const std::string& outPath = args[1];
  const std::vector<std::string> pictures(args.begin() + 2, args.end());
  // The output name is checked before anything is read, so a name that cannot go into an archive
  // fails without doing any work.
  if (!velka::tools::CheckPackableOutput("gan", outPath)) return 1;
  std::string error;
  std::vector<uint8_t> programText;
  if (!ReadFile(programPath, programText)) {
    std::fprintf(stderr, "velka gan: %s: cannot read the file\n", programPath.c_str());
    return 1;
  }
  GanProgram program;
  if (!velka::tools::ParseGanProgram(std::string(programText.begin(), programText.end()), program, error)) {
    std::fprintf(stderr, "velka gan: %s: %s\n", programPath.c_str(), error.c_str());
    return 1;
  }
  // A program with frame or entry lines names its own pictures, so pictures on the command line
  // would be a second, conflicting source.
  if (program.ListsFrames() && !pictures.empty()) {
    std::fprintf(stderr, "velka gan: %s: the program lists its frames; give no FRAME.png\n",
                 programPath.c_str());
    return 1;
  }
  // Shows are checked before any picture is read. Without frame lines, a show of an entry above
  // the number of pictures fails here.
  if (!velka::tools::CheckShows(program, pictures.size(), error)) {
    std::fprintf(stderr, "velka gan: %s: %s\n", programPath.c_str(), error.c_str());
    return 1;
  }
  if (pictures.size() > size_t(gan::kMaxEntries)) {
    std::fprintf(stderr, "velka gan: at most %d frames\n", gan::kMaxEntries);
    return 1;
  }
  // The frames to read: those listed, or the pictures given as entries 1..n.
  std::vector<GanProgram::Frame> sources = program.frames;
  std::vector<int32_t> entries = program.entries;
  if (!program.ListsFrames()) {
    for (size_t k = 0; k < pictures.size(); ++k) {
      sources.push_back({int32_t(k + 1), pictures[k], 0});
      entries.push_back(int32_t(k + 1));
    }
  }
  const fs::path base = fs::path(programPath).parent_path();
  std::vector<std::vector<uint32_t>> frames(sources.size());
  std::vector<gan::FramePicture> listed;
  for (size_t k = 0; k < sources.size(); ++k) {
    // Files from frame lines are resolved against the program file's folder; pictures from the
    // command line are used exactly as given.
    const std::string path = program.ListsFrames() ? (base / sources[k].file).string() : sources[k].file;
    if (!ReadFrame(path, frames[k], error)) {
      std::fprintf(stderr, "velka gan: %s: %s\n", path.c_str(), error.c_str());
      return 1;
    }
    // `listed` keeps pointers into frames[k]. `frames` was sized before the loop and is never
    // resized after it, so the pointers stay valid through EncodeGan.
    listed.push_back({sources[k].number, frames[k].data()});
  }
  // The last argument allows difference frames, and --key-only turns it off.
  std::vector<uint8_t> file = gan::EncodeGan(listed, entries, program.commands, !keyOnly);
  if (!WriteFile(outPath, file.data(), file.size())) {
    std::fprintf(stderr, "velka gan: %s: cannot write the file\n", outPath.c_str());
    return 1;
  }
  // Differences are counted from the file as written. Entries holding a frame below 1 are skipped,
  // and `counted` makes a frame held by several entries count only once.
  int diffs = 0;
  std::array<bool, gan::kMaxFrame + 1> counted{};  // a frame held by several entries counts once
  for (int32_t j = 0; j < gan::EntryCountOf(file); ++j) {
    const gan::FrameEntry e = gan::EntryAt(file, j);
    if (e.frame < 1 || counted[size_t(e.frame)]) continue;
    counted[size_t(e.frame)] = true;
    diffs += e.reference != 0;
  }
  std::printf("%s: %zu frames (%d as differences), %zu commands, %zu bytes\n", outPath.c_str(), frames.size(),
              diffs, program.commands.size() - 1, file.size());
  return 0;
}

int Decode(const std::string& in, const std::string& outDir) {
  std::vector<uint8_t> file;
  if (!ReadFile(in, file)) {
    std::fprintf(stderr, "velka gan: %s: cannot read the file\n", in.c_str());
    return 1;
  }
  gan::FrameTable frames;
  // Zero means success. kBadMagic and kUnresolved get their own messages, and any other stage is
  // reported as damage; the stage number is printed as well.
  if (int stage = gan::DecodeGanFrames(file, frames); stage != 0) {
    const char* why = stage == gan::kBadMagic ? "not a GAN animation"
                      : stage == gan::kUnresolved
                          ? "a difference frame whose reference never resolves"
                          : "damaged: a count, frame number or offset outside the file";
    std::fprintf(stderr, "velka gan: %s: %s (stage %d)\n", in.c_str(), why, stage);
    return 1;
  }
  std::error_code ec;
  // An error here is kept in `ec` and not reported. A folder that could not be made shows up below
  // as a file that cannot be written.
  fs::create_directories(outDir, ec);
  int written = 0;
  // A single RGB buffer is reused for every frame.
  std::vector<uint8_t> rgb(gan::kFramePixels * 3);
  for (int32_t number = 1; number <= gan::kMaxFrame; ++number) {
    const uint32_t* f = frames[size_t(number)].get();
    // An empty slot means the file has no frame with this number, so no picture is written for it.
    if (f == nullptr) continue;
    // Each pixel's low byte becomes the PNG's first byte and bits 16 to 23 its third, which undoes
    // ReadFrame's packing; the top byte is dropped.
    for (size_t p = 0; p < gan::kFramePixels; ++p) {
      rgb[3 * p] = uint8_t(f[p]);
      rgb[3 * p + 1] = uint8_t(f[p] >> 8);
      rgb[3 * p + 2] = uint8_t(f[p] >> 16);
    }
    std::vector<uint8_t> png;
    const std::string path = (fs::path(outDir) / velka::tools::FramePictureName(number)).string();
    if (!velka::ggp::EncodePng(rgb.data(), gan::kWidth, gan::kHeight, velka::GT_RGB, png) ||
        !WriteFile(path, png.data(), png.size())) {
      std::fprintf(stderr, "velka gan: %s: cannot write the file\n", path.c_str());
      return 1;
    }
    ++written;
  }
  // FormatGanProgram writes commands only from 1 on, and encoding always puts an end in slot 0. A
  // command 0 that is not an end would therefore be lost when the animation is built again, so
  // this only warns about it.
  if (gan::CommandAt(file, 0).op != 0)
    std::fprintf(stderr, "velka gan: %s: warning: command 0 is not an end and is not written\n", in.c_str());
  const std::string program = velka::tools::FormatGanProgram(file, frames);
  const std::string programPath = (fs::path(outDir) / "program.txt").string();
  if (!WriteFile(programPath, program.data(), program.size())) {
    std::fprintf(stderr, "velka gan: %s: cannot write the file\n", programPath.c_str());
    return 1;
  }
  std::printf("%s: %d frames, program in %s\n", in.c_str(), written, programPath.c_str());
  return 0;
}

}  // namespace

int CmdGan(int argc, char** argv) {
  // With no arguments the usage goes to stderr and the exit code is 2; "--help" or "help" prints
  // it to stdout and exits with 0.
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string mode = argv[1];
  std::vector<std::string> args;
  bool keyOnly = false;
  // --key-only may stand anywhere after the mode; every other argument counts as a file.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key-only") == 0)
      keyOnly = true;
    else
      args.push_back(argv[i]);
  }
  if (mode == "encode" && args.size() >= 2) return Encode(args, keyOnly);
  // Decode takes exactly two files and refuses --key-only. Anything that fits neither mode gets
  // the usage and exit code 2.
  if (mode == "decode" && args.size() == 2 && !keyOnly) return Decode(args[0], args[1]);
  Usage(stderr);
  return 2;
}
