/*
 * Adapts vorbisfile to an IMemberReader: four callbacks send the library's reads, seeks, tells and
 * closes to the reader given as its data source, and State keeps the OggVorbis_File out of the
 * header. Open registers the callbacks and sets open_, and every other method checks open_ before
 * touching the stream. Clear calls ov_clear, which closes the member through CloseCb, and the
 * destructor runs Clear.
 */
#include "engine/audio/ogg_decoder.h"

#include <vorbis/vorbisfile.h>

#include <climits>

#include "engine/audio/member_reader.h"

namespace velka {

struct OggDecoder::State {
  OggVorbis_File vf{};
};

namespace {

size_t ReadCb(void* ptr, size_t size, size_t count, void* source) {
  auto* r = static_cast<IMemberReader*>(source);
  // Guards the division below against a zero item size.
  if (size == 0) return 0;
  // Computed in 64 bits so size times count cannot wrap, then held to UINT32_MAX for the reader;
  // the result is counted in whole items.
  const uint64_t want = static_cast<uint64_t>(size) * count;
  const uint32_t got = r->Read(ptr, want > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(want));
  return got / size;
}

// The low 32 bits of the offset; origin 0 for SEEK_SET, 2 for SEEK_END, 1
// otherwise. Always reports success, so the stream counts as seekable.
int SeekCb(void* source, ogg_int64_t offset, int whence) {
  auto* r = static_cast<IMemberReader*>(source);
  const int origin = whence == SEEK_SET ? 0 : whence == SEEK_END ? 2 : 1;
  r->Seek(static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(offset))), origin);
  return 0;
}

int CloseCb(void* source) {
  static_cast<IMemberReader*>(source)->Close();
  return 0;
}

// A seek of 0 from the current position reports the position without moving it.
long TellCb(void* source) { return static_cast<long>(static_cast<IMemberReader*>(source)->Seek(0, 1)); }

}  // namespace

OggDecoder::OggDecoder(std::unique_ptr<IMemberReader> reader)
    : reader_(std::move(reader)), state_(std::make_unique<State>()) {}

OggDecoder::~OggDecoder() { Clear(); }

bool OggDecoder::Open() {
  if (open_) return true;
  const ov_callbacks cb{ReadCb, SeekCb, CloseCb, TellCb};
  // With no initial bytes (nullptr, 0), every byte comes through ReadCb. On failure open_ stays
  // false, so Clear skips ov_clear and the member stays open for the caller.
  if (ov_open_callbacks(reader_.get(), &state_->vf, nullptr, 0, cb) != 0) return false;
  open_ = true;
  return true;
}

void OggDecoder::Clear() {
  if (!open_) return;
  ov_clear(&state_->vf);
  open_ = false;
}

bool OggDecoder::Info(uint16_t& channels, uint32_t& rate) {
  if (!open_) return false;
  const vorbis_info* vi = ov_info(&state_->vf, -1);
  // -1 selects the current logical stream. On false neither output is written.
  if (!vi || vi->channels <= 0 || vi->channels > 0xFFFF || vi->rate <= 0 || vi->rate > INT32_MAX)
    return false;
  channels = static_cast<uint16_t>(vi->channels);
  rate = static_cast<uint32_t>(vi->rate);
  return true;
}

int64_t OggDecoder::PcmTotal() { return open_ ? ov_pcm_total(&state_->vf, -1) : -1; }

long OggDecoder::Read(uint8_t* buffer, int bytes) {
  if (!open_) return -1;
  int bitstream = 0;
  // 0, 2, 1 request little-endian, 2-byte, signed samples; the logical stream number written to
  // bitstream is not used.
  return ov_read(&state_->vf, reinterpret_cast<char*>(buffer), bytes, 0, 2, 1, &bitstream);
}

// Raw seek to byte offset 0 of the stream.
bool OggDecoder::RawSeekStart() { return open_ && ov_raw_seek(&state_->vf, 0) == 0; }

}  // namespace velka
