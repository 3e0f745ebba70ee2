// Fuzzes archive opening: the input becomes a base file "DATA" and, when it
// holds the separator "|PART|", a part file "DATA3" after it. Every member the
// index admits is then opened, sought and read, and the name-list parser runs
// over what is read.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "engine/core/profile.h"
#include "engine/files/archive.h"
#include "engine/files/text_list.h"

namespace {

const std::string& Dir() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/velka-fuzz-archive-XXXXXX";
    return std::string(::mkdtemp(tmpl)) + "/";
  }();
  return dir;
}

void Write(const std::string& path, const uint8_t* data, size_t size) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  if (size) std::fwrite(data, 1, size, f);
  std::fclose(f);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace velka;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t sep = input.find("|PART|");
  const size_t baseSize = sep == std::string_view::npos ? size : sep;
  Write(Dir() + "DATA", data, baseSize);
  std::remove((Dir() + "DATA3").c_str());
  if (sep != std::string_view::npos) Write(Dir() + "DATA3", data + sep + 6, size - sep - 6);

  static CBlockCache cache(Velka2Profile().cipherKey);
  cache.Clear();  // the files change between runs under the same paths
  CArchive archive(cache);
  if (!archive.Open(Dir(), "DATA")) return 0;
  uint8_t buf[4096];
  const auto entries = archive.Entries();
  for (const MpxEntry& e : entries) {
    const std::string name(e.name, strnlen(e.name, 12));
    if (!archive.OpenMember(name, true)) continue;
    const uint32_t n = archive.Read(buf, sizeof buf);
    if (n > sizeof buf) __builtin_trap();
    archive.Seek(-4, 2);
    archive.Seek(7, 1);
    archive.Read(buf, 16);
    CTextList list;
    list.Load(archive, name);
    for (int i = 0; i <= list.Count() + 1; ++i) (void)std::strlen(list.Get(i));
  }
  archive.Release();
  return 0;
}
