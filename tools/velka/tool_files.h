#pragma once
// Whole-file reading and writing for the toolkit's subcommands, and the
// archive member name a file will have when it is packed.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/sjis.h"
#include "engine/files/mpx_writer.h"

namespace velka::tools {

inline bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

inline bool WriteFile(const std::string& path, const void* data, size_t size) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
  out.close();
  return static_cast<bool>(out);
}

// The member name `velka pack` gives the file at `path`: its file name as
// CP932. False with a message in `error` when the name has no Shift-JIS form
// or is no member name (more than 12 bytes, say), so that a tool writing a
// file meant for an archive can refuse the name before doing any work.
inline bool PackedNameOf(const std::filesystem::path& path, std::string& name, std::string& error) {
  auto cp932 = TryUtf8ToCp932(path.filename().string());
  if (!cp932) {
    error = "the file name has no Shift-JIS form";
    return false;
  }
  name = *cp932;
  return CheckMemberName(name, error);
}

// For a tool writing a file meant for an archive ("velka gan encode"):
// refuses, on standard error, an output name that `velka pack` would refuse.
inline bool CheckPackableOutput(const char* tool, const std::string& path) {
  std::string name, error;
  if (PackedNameOf(path, name, error)) return true;
  std::fprintf(stderr, "velka %s: %s: %s, so it could not be packed into an archive\n", tool, path.c_str(),
               error.c_str());
  return false;
}

}  // namespace velka::tools
