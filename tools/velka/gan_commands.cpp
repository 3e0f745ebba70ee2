// velka gan: builds GAN animations from PNG frames and a program file, and
// takes GAN animations apart into PNG frames and a program file.
//
// The program file has one command a line, the first line being command 1
// (where playing starts): "show N" (frame entry N, 0 for black), "wait N"
// (N 24ths of a second), "jump N" (to command N) or "end"; '#' starts a
// comment.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "engine/image/gan_format.h"
#include "engine/image/gan_writer.h"
#include "engine/image/ggp_writer.h"
#include "tools/velka/commands.h"

namespace {

namespace gan = velka::gan;

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: velka gan encode PROGRAM.txt OUT.GAN FRAME.png... [--key-only]\n"
               "       velka gan decode ANIMATION.GAN OUTDIR\n"
               "\n"
               "encode: frames are 800 x 600 RGB or RGBA PNG pictures (alpha is dropped),\n"
               "        frame entry N being the N-th picture. Each frame after the first is\n"
               "        stored as a difference against the one before when that is smaller\n"
               "        (never with --key-only). The program has one command a line, the\n"
               "        first line being command 1: \"show N\", \"wait N\" (24ths of a\n"
               "        second), \"jump N\" or \"end\"; '#' starts a comment.\n"
               "decode: writes OUTDIR/frameNNN.png for each frame entry NNN and\n"
               "        OUTDIR/program.txt.\n");
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

// Parses the program file into commands 0..n (command 0 an end).
bool ParseProgram(const std::string& text, std::vector<gan::Command>& out, std::string& error) {
  out.assign(1, gan::Command{});
  std::istringstream in(text);
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string op;
    if (!(words >> op)) continue;
    long long arg = 0;
    gan::Command c;
    if (op == "end") {
      c = {0, 0};
    } else if ((op == "show" || op == "wait" || op == "jump") && (words >> arg) && arg >= INT32_MIN &&
               arg <= INT32_MAX) {
      c = {op == "show" ? gan::kShow : op == "wait" ? gan::kWait : gan::kJump, static_cast<int32_t>(arg)};
    } else {
      error = "line " + std::to_string(number) + ": expected \"show N\", \"wait N\", \"jump N\" or \"end\"";
      return false;
    }
    std::string extra;
    if (words >> extra) {
      error = "line " + std::to_string(number) + ": unexpected \"" + extra + "\"";
      return false;
    }
    if (out.size() >= size_t(gan::kCommandCount)) {
      error = "more than 1023 commands";
      return false;
    }
    out.push_back(c);
  }
  return true;
}

// Commands 1 .. the last one that is not an end, then one end.
std::string FormatProgram(std::span<const uint8_t> header) {
  int32_t last = 0;
  for (int32_t i = 1; i < gan::kCommandCount; ++i)
    if (gan::CommandAt(header, i).op != 0) last = i;
  std::string text;
  for (int32_t i = 1; i <= last + 1 && i < gan::kCommandCount; ++i) {
    gan::Command c = gan::CommandAt(header, i);
    const char* name = c.op == gan::kShow   ? "show"
                       : c.op == gan::kWait ? "wait"
                       : c.op == gan::kJump ? "jump"
                                            : nullptr;
    text += name != nullptr ? std::string(name) + " " + std::to_string(c.arg) + "\n" : "end\n";
  }
  return text;
}

int Encode(const std::vector<std::string>& args, bool keyOnly) {
  const std::string& programPath = args[0];
  const std::string& outPath = args[1];
  std::vector<uint8_t> programText;
  if (!ReadFile(programPath, programText)) {
    std::fprintf(stderr, "velka gan: %s: cannot read the file\n", programPath.c_str());
    return 1;
  }
  std::vector<gan::Command> program;
  std::string error;
  if (!ParseProgram(std::string(programText.begin(), programText.end()), program, error)) {
    std::fprintf(stderr, "velka gan: %s: %s\n", programPath.c_str(), error.c_str());
    return 1;
  }
  if (args.size() - 2 > size_t(gan::kMaxEntries)) {
    std::fprintf(stderr, "velka gan: at most %d frames\n", gan::kMaxEntries);
    return 1;
  }
  std::vector<std::vector<uint32_t>> frames;
  for (size_t i = 2; i < args.size(); ++i) {
    std::vector<uint8_t> png;
    velka::ggp::PngPicture pic;
    if (!ReadFile(args[i], png)) {
      std::fprintf(stderr, "velka gan: %s: cannot read the file\n", args[i].c_str());
      return 1;
    }
    if (!velka::ggp::DecodePng(png, pic, error)) {
      std::fprintf(stderr, "velka gan: %s: %s\n", args[i].c_str(), error.c_str());
      return 1;
    }
    if (pic.width != gan::kWidth || pic.height != gan::kHeight) {
      std::fprintf(stderr, "velka gan: %s: %d x %d, frames are 800 x 600\n", args[i].c_str(), pic.width,
                   pic.height);
      return 1;
    }
    const size_t bpp = pic.kind == velka::GT_ARGB ? 4 : 3;
    std::vector<uint32_t> f(gan::kFramePixels);
    for (size_t p = 0; p < f.size(); ++p) {
      const uint8_t* s = pic.pixels.data() + p * bpp;
      f[p] = 0xFF000000u | uint32_t(s[2]) << 16 | uint32_t(s[1]) << 8 | s[0];
    }
    frames.push_back(std::move(f));
  }
  std::vector<const uint32_t*> ptrs;
  for (const auto& f : frames) ptrs.push_back(f.data());
  std::vector<uint8_t> file = gan::EncodeGan(ptrs, program, !keyOnly);
  if (!WriteFile(outPath, file.data(), file.size())) {
    std::fprintf(stderr, "velka gan: %s: cannot write the file\n", outPath.c_str());
    return 1;
  }
  int diffs = 0;
  for (size_t j = 0; j < frames.size(); ++j) diffs += gan::EntryAt(file, int32_t(j)).reference != 0;
  std::printf("%s: %zu frames (%d as differences), %zu commands, %zu bytes\n", outPath.c_str(), frames.size(),
              diffs, program.size() - 1, file.size());
  return 0;
}

int Decode(const std::string& in, const std::string& outDir) {
  std::vector<uint8_t> file;
  if (!ReadFile(in, file)) {
    std::fprintf(stderr, "velka gan: %s: cannot read the file\n", in.c_str());
    return 1;
  }
  gan::FrameTable frames;
  if (int stage = gan::DecodeGanFrames(file, frames); stage != 0) {
    const char* why = stage == gan::kBadMagic ? "not a GAN animation"
                      : stage == gan::kUnresolved
                          ? "a difference frame whose reference never resolves"
                          : "damaged: a count, frame number or offset outside the file";
    std::fprintf(stderr, "velka gan: %s: %s (stage %d)\n", in.c_str(), why, stage);
    return 1;
  }
  std::error_code ec;
  std::filesystem::create_directories(outDir, ec);
  const int32_t n = gan::EntryCountOf(file);
  int written = 0;
  std::vector<uint8_t> rgb(gan::kFramePixels * 3);
  for (int32_t j = 0; j < n; ++j) {
    const int32_t number = gan::EntryAt(file, j).frame;
    if (number < 1 || !frames[size_t(number)]) continue;
    const uint32_t* f = frames[size_t(number)].get();
    for (size_t p = 0; p < gan::kFramePixels; ++p) {
      rgb[3 * p] = uint8_t(f[p]);
      rgb[3 * p + 1] = uint8_t(f[p] >> 8);
      rgb[3 * p + 2] = uint8_t(f[p] >> 16);
    }
    std::vector<uint8_t> png;
    char name[32];
    std::snprintf(name, sizeof name, "frame%03d.png", j + 1);
    const std::string path = (std::filesystem::path(outDir) / name).string();
    if (!velka::ggp::EncodePng(rgb.data(), gan::kWidth, gan::kHeight, velka::GT_RGB, png) ||
        !WriteFile(path, png.data(), png.size())) {
      std::fprintf(stderr, "velka gan: %s: cannot write the file\n", path.c_str());
      return 1;
    }
    ++written;
  }
  if (gan::CommandAt(file, 0).op != 0)
    std::fprintf(stderr, "velka gan: %s: warning: command 0 is not an end and is not written\n", in.c_str());
  const std::string program = FormatProgram(file);
  const std::string programPath = (std::filesystem::path(outDir) / "program.txt").string();
  if (!WriteFile(programPath, program.data(), program.size())) {
    std::fprintf(stderr, "velka gan: %s: cannot write the file\n", programPath.c_str());
    return 1;
  }
  std::printf("%s: %d frames, program in %s\n", in.c_str(), written, programPath.c_str());
  return 0;
}

}  // namespace

int CmdGan(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "help") == 0) {
    Usage(argc < 2 ? stderr : stdout);
    return argc < 2 ? 2 : 0;
  }
  const std::string mode = argv[1];
  std::vector<std::string> args;
  bool keyOnly = false;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key-only") == 0)
      keyOnly = true;
    else
      args.push_back(argv[i]);
  }
  if (mode == "encode" && args.size() >= 2) return Encode(args, keyOnly);
  if (mode == "decode" && args.size() == 2 && !keyOnly) return Decode(args[0], args[1]);
  Usage(stderr);
  return 2;
}
