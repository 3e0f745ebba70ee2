#pragma once
// Zeroed memory for texels. Large blocks are mapped with their pages
// populated at once: a screen's worth of layers is tens of megabytes made
// right at the start of a game, and taking its pages one fault at a time
// costs far more than the kernel filling them in one call.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <memory>

namespace velka::render {

struct PixelMemoryFree {
  size_t bytes = 0;
  void operator()(uint8_t* p) const;
};
using PixelMemory = std::unique_ptr<uint8_t[], PixelMemoryFree>;

// `bytes` zero bytes (throws std::bad_alloc when there is no memory).
PixelMemory AllocatePixelMemory(size_t bytes);

// A fixed number of values in pixel memory, each set to `value` at the start:
// the device's colour, depth and front buffers.
template <typename T>
class PixelArray {
 public:
  PixelArray(size_t count, T value) : memory_(AllocatePixelMemory(count * sizeof(T))), count_(count) {
    std::fill(begin(), end(), value);
  }
  T* data() { return reinterpret_cast<T*>(memory_.get()); }
  const T* data() const { return reinterpret_cast<const T*>(memory_.get()); }
  size_t size() const { return count_; }
  T* begin() { return data(); }
  T* end() { return data() + count_; }
  void swap(PixelArray& other) {
    memory_.swap(other.memory_);
    std::swap(count_, other.count_);
  }

 private:
  PixelMemory memory_;
  size_t count_;
};

}  // namespace velka::render
