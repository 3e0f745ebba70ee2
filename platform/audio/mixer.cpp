#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velka::platform {

namespace {

// The resampling kernel: a Kaiser-windowed sinc of kTaps source frames, tabled
// at kPhases fractional positions.
constexpr int kTaps = 16;
constexpr int kHalf = kTaps / 2;  // taps at source offsets -(kHalf-1) .. kHalf
constexpr int kPhaseBits = 10;
constexpr int kPhases = 1 << kPhaseBits;
constexpr double kKaiserBeta = 7.0;

constexpr uint32_t kMaxBytes = 256u << 20;
constexpr uint32_t kChunkFrames = 512;

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
    if (term < sum * 1e-12) break;
  }
  return sum;
}

inline float Conv(int16_t v) { return static_cast<float>(v) * (1.0f / 32768.0f); }
inline float Conv(uint8_t v) { return static_cast<float>(static_cast<int>(v) - 128) * (1.0f / 128.0f); }

inline float StepToward(float g, float target) {
  constexpr float d = 1.0f / kRampFrames;
  if (g < target) return std::min(g + d, target);
  return std::max(g - d, target);
}

}  // namespace

struct MixBuffer::Kernel {
  std::vector<float> taps;  // kPhases × kTaps
  const float* At(uint32_t frac32) const { return taps.data() + (frac32 >> (32 - kPhaseBits)) * kTaps; }
};

float VolumeToAmplitude(int32_t v) {
  if (v <= kVolumeMin) return 0.0f;
  if (v >= kVolumeMax) return 1.0f;
  return static_cast<float>(std::pow(10.0, v / 2000.0));
}

// ---------------------------------------------------------------- MixBuffer

MixBuffer::MixBuffer(Mixer& mixer, const BufferFormat& format, uint32_t bytes,
                     std::shared_ptr<const Kernel> kernel)
    : mixer_(mixer),
      format_(format),
      bytes_(bytes),
      frames_(bytes / format.blockAlign),
      step_((static_cast<uint64_t>(format.rate) << 32) / kAudioRate),
      kernel_(std::move(kernel)),
      data_(new int16_t[(bytes + 1) / 2]()) {}

MixBuffer::~MixBuffer() {
  std::lock_guard lock(mixer_.mutex_);
  auto& list = mixer_.buffers_;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

bool MixBuffer::Lock(uint32_t offset, uint32_t bytes, Regions& out) {
  out = Regions{};
  std::lock_guard lock(mixer_.mutex_);
  if (locked_ || offset >= bytes_ || bytes > bytes_) return false;
  locked_ = true;
  lockOffset_ = offset;
  lockBytes_ = bytes;
  staging_.resize(bytes);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(data_.get());
  const uint32_t first = std::min(bytes, bytes_ - offset);
  if (bytes) std::memcpy(staging_.data(), src + offset, first);
  if (bytes > first) std::memcpy(staging_.data() + first, src, bytes - first);
  out.first = bytes ? staging_.data() : nullptr;
  out.firstBytes = first;
  out.second = bytes > first ? staging_.data() + first : nullptr;
  out.secondBytes = bytes - first;
  return true;
}

void MixBuffer::Unlock() {
  std::lock_guard lock(mixer_.mutex_);
  if (!locked_) return;
  locked_ = false;
  uint8_t* dst = reinterpret_cast<uint8_t*>(data_.get());
  const uint32_t first = std::min(lockBytes_, bytes_ - lockOffset_);
  if (first) std::memcpy(dst + lockOffset_, staging_.data(), first);
  if (lockBytes_ > first) std::memcpy(dst, staging_.data() + first, lockBytes_ - first);
}

void MixBuffer::Play(bool loop) {
  std::lock_guard lock(mixer_.mutex_);
  if (!playing_) {
    playing_ = true;
    gain_ = 0;  // fade in
  }
  looping_ = loop;
}

void MixBuffer::Stop() {
  std::lock_guard lock(mixer_.mutex_);
  if (!playing_) return;
  FadeOutLocked();
  playing_ = false;
  gain_ = 0;
}

void MixBuffer::SetCurrentPosition(uint32_t offset) {
  std::lock_guard lock(mixer_.mutex_);
  if (offset >= bytes_) return;
  const uint64_t pos = static_cast<uint64_t>(offset / format_.blockAlign) << 32;
  if (pos == pos_) return;
  if (playing_) {
    FadeOutLocked();
    gain_ = 0;
  }
  pos_ = pos;
}

uint32_t MixBuffer::GetCurrentPosition() const {
  std::lock_guard lock(mixer_.mutex_);
  return static_cast<uint32_t>(pos_ >> 32) * format_.blockAlign;
}

void MixBuffer::SetVolume(int32_t v) {
  std::lock_guard lock(mixer_.mutex_);
  volume_ = std::clamp(v, kVolumeMin, kVolumeMax);
  target_ = VolumeToAmplitude(volume_);
}

int32_t MixBuffer::GetVolume() const {
  std::lock_guard lock(mixer_.mutex_);
  return volume_;
}

uint32_t MixBuffer::GetStatus() const {
  std::lock_guard lock(mixer_.mutex_);
  return (playing_ ? kBufferPlaying : 0) | (playing_ && looping_ ? kBufferLooping : 0);
}

template <typename S>
void MixBuffer::RenderT(float* out, uint32_t n, float& gain, float target, uint64_t& pos,
                        bool& playing) const {
  const S* src = reinterpret_cast<const S*>(data_.get());
  const uint32_t ch = format_.channels;
  const uint32_t rOff = ch > 1 ? 1 : 0;
  const uint64_t frames = frames_;
  const uint64_t span = frames << 32;
  for (uint32_t k = 0; k < n && playing; ++k) {
    if (gain != target) gain = StepToward(gain, target);
    const uint64_t j = pos >> 32;
    float l = 0, r = 0;
    if (!kernel_) {
      const S* p = src + j * ch;
      l = Conv(p[0]);
      r = Conv(p[rOff]);
    } else {
      const float* t = kernel_->At(static_cast<uint32_t>(pos));
      if (j >= kHalf - 1 && j + kHalf < frames) {
        const S* p = src + (j - (kHalf - 1)) * ch;
        for (int m = 0; m < kTaps; ++m) {
          l += t[m] * Conv(p[m * ch]);
          r += t[m] * Conv(p[m * ch + rOff]);
        }
      } else {
        // Near the ends: a looping buffer wraps, a one-shot one is silent outside.
        for (int m = 0; m < kTaps; ++m) {
          int64_t idx = static_cast<int64_t>(j) - (kHalf - 1) + m;
          if (looping_) {
            idx %= static_cast<int64_t>(frames);
            if (idx < 0) idx += static_cast<int64_t>(frames);
          } else if (idx < 0 || static_cast<uint64_t>(idx) >= frames) {
            continue;
          }
          const S* p = src + static_cast<uint64_t>(idx) * ch;
          l += t[m] * Conv(p[0]);
          r += t[m] * Conv(p[rOff]);
        }
      }
    }
    out[2 * k] += gain * l;
    out[2 * k + 1] += gain * r;
    pos += step_;
    if (pos >= span) {
      if (looping_) {
        pos %= span;
      } else {
        playing = false;
        pos = 0;
      }
    }
  }
}

void MixBuffer::Render(float* out, uint32_t n, float& gain, float target, uint64_t& pos,
                       bool& playing) const {
  if (frames_ == 0) {
    playing = false;
    return;
  }
  if (format_.bitsPerSample == 8)
    RenderT<uint8_t>(out, n, gain, target, pos, playing);
  else
    RenderT<int16_t>(out, n, gain, target, pos, playing);
}

void MixBuffer::FadeOutLocked() {
  if (gain_ <= 0) return;
  // Continue the signal from where it is for one ramp, fading to silence.
  std::vector<float>& scratch = mixer_.scratch_;
  scratch.assign(2 * kRampFrames, 0.0f);
  float gain = gain_;
  uint64_t pos = pos_;
  bool playing = true;
  Render(scratch.data(), kRampFrames, gain, 0.0f, pos, playing);
  for (uint32_t i = 0; i < 2 * kRampFrames; ++i) mixer_.tail_[i] += scratch[i];
  mixer_.tailFrames_ = kRampFrames;
}

// -------------------------------------------------------------------- Mixer

Mixer::Mixer() : tail_(2 * kRampFrames, 0.0f), accum_(2 * kChunkFrames, 0.0f) {}

Mixer::~Mixer() = default;

std::shared_ptr<const MixBuffer::Kernel> Mixer::KernelFor(uint32_t rate) {
  if (rate == static_cast<uint32_t>(kAudioRate)) return nullptr;
  if (auto k = kernels_[rate].lock()) return k;
  auto kernel = std::make_shared<MixBuffer::Kernel>();
  kernel->taps.resize(static_cast<size_t>(kPhases) * kTaps);
  // Cut off a little below the lower of the two Nyquist frequencies.
  const double cutoff = 0.9 * std::min(1.0, static_cast<double>(kAudioRate) / rate);
  const double i0Beta = BesselI0(kKaiserBeta);
  for (int ph = 0; ph < kPhases; ++ph) {
    const double frac = static_cast<double>(ph) / kPhases;
    float* t = kernel->taps.data() + ph * kTaps;
    double sum = 0;
    double c[kTaps];
    for (int m = 0; m < kTaps; ++m) {
      const double x = (m - (kHalf - 1)) - frac;  // distance of the tap from the position
      const double w = x / kHalf;
      const double window = std::abs(w) >= 1 ? 0 : BesselI0(kKaiserBeta * std::sqrt(1 - w * w)) / i0Beta;
      const double a = M_PI * cutoff * x;
      const double sinc = std::abs(a) < 1e-9 ? 1.0 : std::sin(a) / a;
      c[m] = cutoff * sinc * window;
      sum += c[m];
    }
    for (int m = 0; m < kTaps; ++m) t[m] = static_cast<float>(c[m] / sum);  // unity gain at DC
  }
  kernels_[rate] = kernel;
  return kernel;
}

std::unique_ptr<MixBuffer> Mixer::CreateBuffer(const BufferFormat& f, uint32_t bytes) {
  if (f.formatTag != 1 || f.channels < 1 || f.channels > 8) return nullptr;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return nullptr;
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return nullptr;
  if (f.rate < 100 || f.rate > 200000) return nullptr;
  if (bytes < 4 || bytes > kMaxBytes) return nullptr;
  std::lock_guard lock(mutex_);
  std::unique_ptr<MixBuffer> b(new MixBuffer(*this, f, bytes, KernelFor(f.rate)));
  buffers_.push_back(b.get());
  return b;
}

size_t Mixer::BufferCount() const {
  std::lock_guard lock(mutex_);
  return buffers_.size();
}

void Mixer::Mix(int16_t* out, size_t frames) {
  std::lock_guard lock(mutex_);
  while (frames > 0) {
    const uint32_t n = static_cast<uint32_t>(std::min<size_t>(frames, kChunkFrames));
    float* acc = accum_.data();
    std::fill(acc, acc + 2 * n, 0.0f);
    if (tailFrames_) {
      const uint32_t t = std::min(n, tailFrames_);
      for (uint32_t i = 0; i < 2 * t; ++i) acc[i] += tail_[i];
      std::copy(tail_.begin() + 2 * t, tail_.end(), tail_.begin());
      std::fill(tail_.end() - 2 * t, tail_.end(), 0.0f);
      tailFrames_ -= t;
    }
    for (MixBuffer* b : buffers_) {
      if (!b->playing_) continue;
      b->Render(acc, n, b->gain_, b->target_, b->pos_, b->playing_);
      if (!b->playing_) b->gain_ = 0;
    }
    for (uint32_t i = 0; i < 2 * n; ++i) {
      const float v = std::clamp(acc[i] * 32768.0f, -32768.0f, 32767.0f);
      out[i] = static_cast<int16_t>(std::lrint(v));
    }
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace velka::platform
