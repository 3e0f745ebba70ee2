/*
 * Hands out zeroed pixel memory in two ways: blocks of 128 KiB or more are anonymous mappings with
 * their pages populated at once, smaller ones come from calloc. The deleter picks munmap or free
 * from the byte count it carries.
 */
#include "platform/render/pixel_memory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace velka::render {
namespace {

// Smaller blocks come from the heap, whose pages are mostly in use already.
constexpr size_t kMappedFrom = 128 * 1024;

}  // namespace

void PixelMemoryFree::operator()(uint8_t* p) const {
  // The size stored at allocation picks the release path, so it must be the requested size.
  if (bytes >= kMappedFrom)
    munmap(p, bytes);
  else
    std::free(p);
}

PixelMemory AllocatePixelMemory(size_t bytes) {
  if (bytes >= kMappedFrom) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    return PixelMemory(static_cast<uint8_t*>(p), PixelMemoryFree{bytes});
  }
  // A zero-byte request asks for one byte, since calloc(0) may return null, which would read as a
  // failure.
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p == nullptr) throw std::bad_alloc();
  return PixelMemory(static_cast<uint8_t*>(p), PixelMemoryFree{bytes});
}

}  // namespace velka::render
