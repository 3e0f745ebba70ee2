#pragma once
// An Ogg Vorbis decoder over a member reader (vorbisfile with our own I/O
// callbacks). The callbacks read only the member's bytes: at the end of the
// stream vorbisfile probes past the last page, and those reads must end at the
// member rather than run on through the archive.
#include <cstdint>
#include <memory>

namespace velka {

class IMemberReader;

class OggDecoder {
 public:
  // Takes the open member; the decoder's close callback closes it.
  explicit OggDecoder(std::unique_ptr<IMemberReader> reader);
  ~OggDecoder();
  OggDecoder(const OggDecoder&) = delete;
  OggDecoder& operator=(const OggDecoder&) = delete;

  // Opens the stream (no initial bytes). False when it is not Ogg Vorbis; the
  // member then stays open and the caller closes it.
  bool Open();
  // Frees the decoder and closes the member (only after a successful Open).
  void Clear();
  bool IsOpen() const { return open_; }
  // Channels and rate of the current logical stream.
  bool Info(uint16_t& channels, uint32_t& rate);
  // Sample frames of the whole stream; negative on error.
  int64_t PcmTotal();
  // Decodes up to `bytes` bytes of interleaved 16-bit signed little-endian
  // samples; > 0 bytes, 0 at the end, < 0 on a decoding error.
  long Read(uint8_t* buffer, int bytes);
  // Back to the first page.
  bool RawSeekStart();
  IMemberReader& reader() { return *reader_; }

 private:
  struct State;
  std::unique_ptr<IMemberReader> reader_;
  std::unique_ptr<State> state_;
  bool open_ = false;
};

}  // namespace velka
