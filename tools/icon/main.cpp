// Writes the programs' icon as a PNG of the given size, for installing with
// the desktop files: velka_icon SIZE OUT.png
#include <cstdio>
#include <cstdlib>

#include "platform/png_file.h"
#include "platform/real/icon.h"

int main(int argc, char** argv) {
  int size = argc == 3 ? std::atoi(argv[1]) : 0;
  if (size < 16 || size > 1024) {
    std::fprintf(stderr, "usage: velka_icon SIZE OUT.png (SIZE from 16 to 1024)\n");
    return 64;
  }
  std::vector<uint32_t> pixels = velka::platform::DrawIcon(size);
  if (!velka::platform::WriteRgbaPng(argv[2], pixels.data(), size, size)) {
    std::fprintf(stderr, "velka_icon: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
