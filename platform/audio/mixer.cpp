#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#endif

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

// Speaker positions of the channels of a frame, in each order, for 3 to 8
// channels.
enum Speaker : uint8_t { kLeft, kRight, kCentre, kLfe };
constexpr Speaker kWaveLayouts[6][8] = {
    {kLeft, kRight, kCentre},                                      // L R C
    {kLeft, kRight, kLeft, kRight},                                // L R BL BR
    {kLeft, kRight, kCentre, kLeft, kRight},                       // L R C BL BR
    {kLeft, kRight, kCentre, kLfe, kLeft, kRight},                 // L R C LFE BL BR
    {kLeft, kRight, kCentre, kLfe, kCentre, kLeft, kRight},        // L R C LFE BC SL SR
    {kLeft, kRight, kCentre, kLfe, kLeft, kRight, kLeft, kRight},  // L R C LFE BL BR SL SR
};
constexpr Speaker kVorbisLayouts[6][8] = {
    {kLeft, kCentre, kRight},                                      // L C R
    {kLeft, kRight, kLeft, kRight},                                // L R BL BR
    {kLeft, kCentre, kRight, kLeft, kRight},                       // L C R BL BR
    {kLeft, kCentre, kRight, kLeft, kRight, kLfe},                 // L C R BL BR LFE
    {kLeft, kCentre, kRight, kLeft, kRight, kCentre, kLfe},        // L C R SL SR BC LFE
    {kLeft, kCentre, kRight, kLeft, kRight, kLeft, kRight, kLfe},  // L C R SL SR BL BR LFE
};

}  // namespace

ChannelGains ChannelMixdown(ChannelOrder order, uint16_t channels, uint16_t i) {
  if (i >= channels || channels > 8) return {};
  if (channels == 1) return {1, 1};
  if (channels == 2) return i == 0 ? ChannelGains{1, 0} : ChannelGains{0, 1};
  const auto& layouts = order == ChannelOrder::kVorbis ? kVorbisLayouts : kWaveLayouts;
  constexpr float kHalfPower = 0.70710678f;  // -3 dB
  switch (layouts[channels - 3][i]) {
    case kLeft:
      return {1, 0};
    case kRight:
      return {0, 1};
    case kCentre:
      return {kHalfPower, kHalfPower};
    case kLfe:
      break;
  }
  return {};
}

namespace {

// One source frame as left and right: the first two channels as they are
// (mono to both), more channels through the mixdown gains.
template <typename S>
inline void ReadFrame(const S* p, uint32_t ch, const float* gl, const float* gr, float& l, float& r) {
  if (ch <= 2) {
    l = Conv(p[0]);
    r = Conv(p[ch - 1]);
    return;
  }
  l = r = 0;
  for (uint32_t c = 0; c < ch; ++c) {
    const float v = Conv(p[c]);
    l += gl[c] * v;
    r += gr[c] * v;
  }
}

// Samples to 16 bits: scaled, clamped, rounded to nearest (lrint).
void ToPcm16(int16_t* out, const float* in, uint32_t n) {
  uint32_t i = 0;
#if defined(__x86_64__) || defined(__i386__)
  // Eight at a time: the same clamp, then the conversion that rounds like
  // lrint in the default rounding mode; the pack cannot saturate any more.
  const __m128 scale = _mm_set1_ps(32768.0f), lo = _mm_set1_ps(-32768.0f), hi = _mm_set1_ps(32767.0f);
  for (; i + 8 <= n; i += 8) {
    const __m128 a = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i), scale), lo), hi);
    const __m128 b = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(in + i + 4), scale), lo), hi);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_packs_epi32(_mm_cvtps_epi32(a), _mm_cvtps_epi32(b)));
  }
#endif
  for (; i < n; ++i) {
    const float v = std::clamp(in[i] * 32768.0f, -32768.0f, 32767.0f);
    out[i] = static_cast<int16_t>(std::lrint(v));
  }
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
      data_(new int16_t[(bytes + 1) / 2]()),
      lookBack_(kernel_ ? std::min<uint32_t>(kHalf - 1, frames_ ? frames_ - 1 : 0) : 0) {
  for (uint16_t c = 0; c < format.channels && c < 8; ++c) {
    const ChannelGains g = ChannelMixdown(format.order, format.channels, c);
    gainL_[c] = g.left;
    gainR_[c] = g.right;
  }
}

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

void MixBuffer::EndLoop() {
  std::lock_guard lock(mixer_.mutex_);
  if (playing_) looping_ = false;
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
  history_ = 0;  // nothing behind the new position has been read
  if (pos == pos_) return;
  if (playing_) {
    FadeOutLocked();
    gain_ = 0;
  }
  pos_ = pos;
}

uint32_t MixBuffer::GetCurrentPosition() const {
  std::lock_guard lock(mixer_.mutex_);
  const uint32_t j = static_cast<uint32_t>(pos_ >> 32);
  const uint32_t behind = std::min(history_, lookBack_);
  return (j >= behind ? j - behind : j + frames_ - behind) * format_.blockAlign;
}

void MixBuffer::NoteAdvance(uint64_t before, uint32_t outFrames) {
  if (!playing_) {
    history_ = 0;  // a one-shot pass ended and rewound
    return;
  }
  if (history_ >= lookBack_) return;
  const uint64_t from = before >> 32;
  const uint64_t to = pos_ >> 32;
  uint64_t passed = to >= from ? to - from : to + frames_ - from;
  if (uint64_t{outFrames} * step_ >= (uint64_t{frames_} << 32)) passed = lookBack_;  // a whole lap
  history_ = static_cast<uint32_t>(std::min<uint64_t>(history_ + passed, lookBack_));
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
  const uint64_t frames = frames_;
  const uint64_t span = frames << 32;
  // At the buffer's end a looping buffer starts again, a one-shot one stops.
  auto wrap = [&] {
    if (pos < span) return;
    if (looping_) {
      pos %= span;
    } else {
      playing = false;
      pos = 0;
    }
  };
  const bool sameRate = !kernel_ && step_ == (uint64_t{1} << 32) && ch <= 2;
  for (uint32_t k = 0; k < n && playing; ++k) {
    if (sameRate && gain == target) {
      // A steady gain at the output rate: a straight run to the buffer's end
      // (or the chunk's), the same sums as the frame-by-frame path below.
      const uint64_t j = pos >> 32;
      const uint32_t run = static_cast<uint32_t>(std::min<uint64_t>(n - k, frames - j));
      const S* p = src + j * ch;
      float* o = out + 2 * k;
      const float g = gain;  // a local, so that writes to `o` cannot change it and the loops vectorise
      if (ch == 1) {
        for (uint32_t i = 0; i < run; ++i) {
          const float v = g * Conv(p[i]);
          o[2 * i] += v;
          o[2 * i + 1] += v;
        }
      } else {
        // Stereo frames line up with the output's: one sum per sample.
        for (uint32_t i = 0; i < 2 * run; ++i) o[i] += g * Conv(p[i]);
      }
      pos += uint64_t{run} << 32;
      k += run - 1;
      wrap();
      continue;
    }
    if (gain != target) gain = StepToward(gain, target);
    const uint64_t j = pos >> 32;
    float l = 0, r = 0;
    if (!kernel_) {
      ReadFrame(src + j * ch, ch, gainL_, gainR_, l, r);
    } else {
      const float* t = kernel_->At(static_cast<uint32_t>(pos));
      if (j >= kHalf - 1 && j + kHalf < frames) {
        const S* p = src + (j - (kHalf - 1)) * ch;
        for (int m = 0; m < kTaps; ++m, p += ch) {
          float fl, fr;
          ReadFrame(p, ch, gainL_, gainR_, fl, fr);
          l += t[m] * fl;
          r += t[m] * fr;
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
          float fl, fr;
          ReadFrame(src + static_cast<uint64_t>(idx) * ch, ch, gainL_, gainR_, fl, fr);
          l += t[m] * fl;
          r += t[m] * fr;
        }
      }
    }
    out[2 * k] += gain * l;
    out[2 * k + 1] += gain * r;
    pos += step_;
    wrap();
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

bool Mixer::Supports(const BufferFormat& f, uint32_t bytes) {
  if (f.formatTag != 1 || f.channels < 1 || f.channels > 8) return false;
  if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
  if (f.blockAlign != f.channels * f.bitsPerSample / 8) return false;
  if (f.rate < 100 || f.rate > 200000) return false;
  return bytes >= 4 && bytes <= kMaxBytes;
}

std::unique_ptr<MixBuffer> Mixer::CreateBuffer(const BufferFormat& f, uint32_t bytes) {
  if (!Supports(f, bytes)) return nullptr;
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
      const uint64_t before = b->pos_;
      b->Render(acc, n, b->gain_, b->target_, b->pos_, b->playing_);
      b->NoteAdvance(before, n);
      if (!b->playing_) b->gain_ = 0;
    }
    const float gate = gateOpen_.load(std::memory_order_relaxed) ? 1.0f : 0.0f;
    if (master_ != 1.0f || gate != 1.0f) {
      for (uint32_t k = 0; k < n; ++k) {
        if (master_ != gate) master_ = StepToward(master_, gate);
        acc[2 * k] *= master_;
        acc[2 * k + 1] *= master_;
      }
    }
    ToPcm16(out, acc, 2 * n);
    out += 2 * n;
    frames -= n;
  }
}

}  // namespace velka::platform
