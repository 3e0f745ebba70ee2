#pragma once
// Sounds held whole in one buffer (the effect channels the scenario addresses
// by number) and the base of the streamed players.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/ogg_decoder.h"
#include "engine/audio/wave.h"
#include "engine/files/archive.h"
#include "platform/audio/mixer.h"

namespace velka {

class CSoundDevice;
class IMemberReader;

// Results of CSound::Load (CSoundTable::Load adds kOutOfRange).
namespace sound_result {
constexpr int kOk = 0;
constexpr int kNotOpened = 1;  // the archive has reported the name (30004)
constexpr int kNotWave = 2;    // the wave scan refused it
constexpr int kNotVorbis = 3;
constexpr int kNoBuffer = 4;
constexpr int kNotLocked = 5;
constexpr int kShortFirst = 6;   // wave data short for the first locked region
constexpr int kShortSecond = 7;  // ... for the second
constexpr int kDecodeFirst = 8;  // Ogg decoding failed in the first region
constexpr int kDecodeSecond = 9;
constexpr int kOutOfRange = 17;  // channel number outside the table
}  // namespace sound_result

// True when the last four characters are ".OGG" in any letter case.
bool IsOggName(const std::string& name);

class CSound {
 public:
  CSound(CSoundDevice& device, ArchiveArray& archives) : device_(device), archives_(archives) {}
  virtual ~CSound();
  CSound(const CSound&) = delete;
  CSound& operator=(const CSound&) = delete;

  // Stops and frees the buffer (and a decoder left over).
  virtual void Unload();
  // Loads the whole member `name` of archive `archive`: Ogg Vorbis when the
  // name ends in ".OGG", else RIFF WAVE. 0 or a sound_result code.
  virtual int Load(const std::string& name, int archive);
  // Rewinds and plays, looping or once.
  virtual void Play(bool loop);
  // Immediate: stops and rewinds. Otherwise a playing sound ends after its
  // current pass and anything else is left alone.
  virtual void Stop(bool immediate);
  virtual bool IsPlaying();
  // Sets the buffer's volume to the level's table entry; remembers nothing.
  virtual void ApplyVolume(uint8_t level);
  virtual bool ParseWave(IMemberReader& reader, WaveFormat& format, uint32_t& dataSize, uint32_t& dataOffset);

  bool IsLoaded() const { return buffer_ != nullptr; }
  // The buffer (tests and the mixer-side checks); null when empty.
  platform::MixBuffer* buffer() const { return buffer_.get(); }

 protected:
  CSoundDevice& device_;
  ArchiveArray& archives_;
  std::unique_ptr<platform::MixBuffer> buffer_;
  std::unique_ptr<OggDecoder> decoder_;

 private:
  // Fills the new buffer: from the wave reader at `dataOffset`, or (without
  // one) from the decoder. A sound_result code.
  int Fill(IMemberReader* wave, uint32_t dataOffset, uint32_t dataSize);
};

// The effect channels.
class CSoundTable {
 public:
  CSoundTable(CSoundDevice& device, ArchiveArray& archives) : device_(device), archives_(archives) {}
  ~CSoundTable() { Clear(); }
  CSoundTable(const CSoundTable&) = delete;
  CSoundTable& operator=(const CSoundTable&) = delete;

  // Destroys every channel, then makes n empty ones (none for n <= 0). 0.
  int SetCount(int n);
  int Count() const { return static_cast<int>(channels_.size()); }
  // Channel i exists and holds a sound.
  bool IsLoaded(int i) const;
  // Loads channel i from "SE" and applies the table volume whatever the
  // result: the Load result, or 17 outside the table.
  int Load(int i, const std::string& name);
  // 0, or 1 outside the table.
  int Unload(int i);
  // Nothing outside the table or while muted.
  void Play(int i, bool loop);
  // Nothing outside the table (works while muted).
  void Stop(int i, bool immediate);
  bool IsPlaying(int i);
  // Muting stops every channel at once; unmuting starts nothing.
  void SetMute(bool muted);
  bool IsMuted() const { return muted_; }
  void SetVolume(uint8_t level);
  uint8_t GetVolume() const { return volume_; }
  void RefreshVolume();
  // Destroys every channel (shutdown).
  void Clear();
  CSound* channel(int i) { return InRange(i) ? channels_[static_cast<size_t>(i)].get() : nullptr; }

 private:
  bool InRange(int i) const { return i >= 0 && i < Count(); }

  CSoundDevice& device_;
  ArchiveArray& archives_;
  std::vector<std::unique_ptr<CSound>> channels_;
  uint8_t volume_ = 255;
  bool muted_ = false;
};

}  // namespace velka
