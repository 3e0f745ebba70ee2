/*
 * Loads whole sounds into mixer buffers and drives the numbered effect channels. CSound::Load
 * opens a member of one archive and picks Ogg or wave by the name's extension. It takes the format
 * from the decoder or the wave scan, creates a buffer of the data size and fills it through Fill,
 * then closes the member and frees the decoder. A loaded sound therefore keeps only its buffer.
 * CSoundTable owns one CSound per channel, all sharing the device and archives, and adds range
 * checks, a mute flag that blocks Play, and a volume level it applies after each load.
 */
#include "engine/audio/sound.h"

#include <algorithm>
#include <cstring>

#include "engine/audio/member_reader.h"
#include "engine/audio/ogg_decoder.h"
#include "engine/audio/sound_device.h"
#include "engine/audio/volume_table.h"

namespace velka {

bool IsOggName(const std::string& name) {
  if (name.size() < 4) return false;
  const char* ext = name.c_str() + name.size() - 4;
  // OR with 0x20 turns ASCII capitals to lower case, so ".OGG", ".Ogg" and ".ogg" all match.
  return ext[0] == '.' && (ext[1] | 0x20) == 'o' && (ext[2] | 0x20) == 'g' && (ext[3] | 0x20) == 'g';
}

// ------------------------------------------------------------------ CSound

CSound::~CSound() {
  // Qualified so that CSound's own Unload runs; a derived class's part is already destroyed here.
  CSound::Unload();
  decoder_.reset();
}

void CSound::Unload() {
  if (buffer_) {
    // Stop returns early without a buffer, so it has to run before the reset.
    Stop(true);
    buffer_.reset();
  }
  decoder_.reset();
}

namespace {

// Fills `n` bytes from the decoder; false on a decoding error. A stream that
// ends early leaves silence in the rest.
bool DecodeInto(OggDecoder& d, uint8_t* p, uint32_t n) {
  uint32_t filled = 0;
  while (filled < n) {
    // At most 1 MiB per call, so the count always fits the int that Read takes.
    const uint32_t want = std::min<uint32_t>(n - filled, 1u << 20);
    const long got = d.Read(p + filled, static_cast<int>(want));
    if (got < 0) return false;
    // 0 means end of stream. The rest is zeroed and true is returned: a 5000-byte request whose
    // stream gives 3000 ends with 2000 bytes of silence.
    if (got == 0) {
      std::memset(p + filled, 0, n - filled);
      break;
    }
    filled += static_cast<uint32_t>(got);
  }
  return true;
}

}  // namespace

int CSound::Load(const std::string& name, int archive) {
  using namespace sound_result;
  // Unloading first means a failed load leaves the channel empty instead of holding the previous
  // sound.
  Unload();
  if (archive < 0 || archive >= kArchiveCount) return kNotOpened;
  CArchive& a = archives_[static_cast<size_t>(archive)];
  if (!a.OpenMember(name, false)) return kNotOpened;

  WaveFormat format;
  uint32_t dataSize = 0;
  uint32_t dataOffset = 0;
  const bool ogg = IsOggName(name);
  auto reader = std::make_unique<ArchiveMemberReader>(a);
  ArchiveMemberReader* wave = nullptr;
  if (ogg) {
    decoder_ = std::make_unique<OggDecoder>(std::move(reader));
    if (!decoder_->Open()) {
      decoder_.reset();
      a.CloseMember();
      return kNotVorbis;
    }
    uint16_t channels = 0;
    uint32_t rate = 0;
    decoder_->Info(channels, rate);
    format.formatTag = 1;
    format.channels = channels;
    format.samplesPerSec = rate;
    format.bitsPerSample = 16;
    format.blockAlign = static_cast<uint16_t>(channels * 2);
    format.avgBytesPerSec = format.blockAlign * rate;
    // Frames times blockAlign gives bytes: 44100 stereo frames at blockAlign 4 give 176400. A
    // negative total or one above UINT32_MAX becomes 0.
    const int64_t total = decoder_->PcmTotal() * format.blockAlign;
    dataSize = total < 0 || total > UINT32_MAX ? 0 : static_cast<uint32_t>(total);
  } else {
    // wave stays null on the Ogg path, and Fill and the size check below use that to tell the
    // paths apart; the reader itself lives in the local unique_ptr until Load returns.
    wave = reader.get();
    if (!ParseWave(*reader, format, dataSize, dataOffset)) {
      a.CloseMember();
      return kNotWave;
    }
  }

  const platform::ChannelOrder order = ogg ? platform::ChannelOrder::kVorbis : platform::ChannelOrder::kWave;
  int result = kOk;
  // The 64-bit sum keeps offset plus size from wrapping: offset 44 plus size 0xFFFFFFF0 would
  // overflow 32 bits.
  if (wave && uint64_t{dataOffset} + dataSize > wave->GetSize()) {
    // The data chunk claims more than the member holds: the first region would
    // come up short. Found before a buffer of the claimed size is made.
    result = device_.CanCreateBuffer(format, dataSize) ? kShortFirst : kNoBuffer;
  } else {
    buffer_ = device_.CreateBuffer(format, dataSize, order);
    result = buffer_ ? Fill(wave, dataOffset, dataSize) : kNoBuffer;
  }
  // Decoding ends once the buffer is filled, so the decoder is freed and the member closed here;
  // the sound keeps only its buffer.
  if (decoder_) decoder_->Clear();
  a.CloseMember();
  decoder_.reset();
  return result;
}

int CSound::Fill(IMemberReader* wave, uint32_t dataOffset, uint32_t dataSize) {
  using namespace sound_result;
  platform::MixBuffer::Regions regions;
  // The range may come back as two regions, filled in turn. Once the lock succeeds, Unlock runs
  // whatever the fill result.
  if (!buffer_->Lock(0, dataSize, regions)) return kNotLocked;
  int result = kOk;
  if (!wave) {
    if (!DecodeInto(*decoder_, regions.first, regions.firstBytes))
      result = kDecodeFirst;
    else if (regions.secondBytes && !DecodeInto(*decoder_, regions.second, regions.secondBytes))
      result = kDecodeSecond;
  } else {
    // Moves to the data chunk that the wave scan found. A short read in either region is reported,
    // but the buffer is kept.
    wave->Seek(static_cast<int32_t>(dataOffset), 0);
    if (wave->Read(regions.first, regions.firstBytes) < regions.firstBytes)
      result = kShortFirst;
    else if (regions.secondBytes && wave->Read(regions.second, regions.secondBytes) < regions.secondBytes)
      result = kShortSecond;
  }
  buffer_->Unlock();
  return result;
}

void CSound::Play(bool loop) {
  if (!buffer_) return;
  // Rewinding first makes every Play start at the beginning.
  buffer_->SetCurrentPosition(0);
  buffer_->Play(loop);
}

void CSound::Stop(bool immediate) {
  if (!buffer_) return;
  if (immediate) {
    buffer_->Stop();
    buffer_->SetCurrentPosition(0);
  } else {
    // A playing sound ends after its current pass; a stopped, finished or
    // never played one is left alone.
    buffer_->EndLoop();
  }
}

bool CSound::IsPlaying() { return buffer_ && (buffer_->GetStatus() & platform::kBufferPlaying) != 0; }

void CSound::ApplyVolume(uint8_t level) {
  // The level indexes g_VolumeTable; the table entry, not the level, goes to the buffer.
  if (buffer_) buffer_->SetVolume(g_VolumeTable[level]);
}

bool CSound::ParseWave(IMemberReader& reader, WaveFormat& format, uint32_t& dataSize, uint32_t& dataOffset) {
  return velka::ParseWave(reader, format, dataSize, dataOffset);
}

// ------------------------------------------------------------- CSoundTable

int CSoundTable::SetCount(int n) {
  Clear();
  // Every channel shares this table's device and archives.
  for (int i = 0; i < n; ++i) channels_.push_back(std::make_unique<CSound>(device_, archives_));
  return 0;
}

int CSoundTable::Load(int i, const std::string& name) {
  if (!InRange(i)) return sound_result::kOutOfRange;
  CSound& s = *channels_[static_cast<size_t>(i)];
  const int r = s.Load(name, kArchiveSe);
  // A new buffer does not carry the table's level, so the level is applied after every load,
  // whatever its result; with no buffer ApplyVolume does nothing.
  s.ApplyVolume(volume_);
  return r;
}

int CSoundTable::Unload(int i) {
  if (!InRange(i)) return 1;
  channels_[static_cast<size_t>(i)]->Unload();
  return 0;
}

void CSoundTable::Play(int i, bool loop) {
  if (!InRange(i) || muted_) return;
  channels_[static_cast<size_t>(i)]->Play(loop);
}

void CSoundTable::Stop(int i, bool immediate) {
  if (!InRange(i)) return;
  channels_[static_cast<size_t>(i)]->Stop(immediate);
}

bool CSoundTable::IsLoaded(int i) const {
  return InRange(i) && channels_[static_cast<size_t>(i)]->IsLoaded();
}

bool CSoundTable::IsPlaying(int i) { return InRange(i) && channels_[static_cast<size_t>(i)]->IsPlaying(); }

void CSoundTable::SetMute(bool muted) {
  // Setting the current state again does nothing. Muting stops each channel at once, and unmuting
  // leaves them stopped.
  if (muted == muted_) return;
  muted_ = muted;
  if (muted_)
    for (auto& c : channels_) c->Stop(true);
}

void CSoundTable::SetVolume(uint8_t level) {
  volume_ = level;
  RefreshVolume();
}

void CSoundTable::RefreshVolume() {
  // Each channel gets the same stored level.
  for (auto& c : channels_) c->ApplyVolume(volume_);
}

// Destroying each CSound unloads it, and that stops its buffer.
void CSoundTable::Clear() { channels_.clear(); }

}  // namespace velka
