/*
 * Encodes interleaved 16-bit samples to an Ogg Vorbis stream in memory in one pass. The three
 * header packets are flushed onto their own pages. The audio is then fed in chunks of up to 4096
 * frames, and each chunk is drained into packets and pages. A final empty write ends the stream,
 * the last pages are flushed, and the libvorbis and libogg state is freed in reverse order.
 */
#include "engine/audio/ogg_encoder.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace velka {

std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& samples, int channels, int rate,
                                     float quality) {
  std::vector<uint8_t> out;
  if (channels < 1 || channels > 8) return out;  // channels in Vorbis order
  vorbis_info vi;
  vorbis_info_init(&vi);
  // Only vi has been set up at this point, so only vi is cleared.
  if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
    vorbis_info_clear(&vi);
    return out;
  }
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  // Serial number 1 for the single logical stream.
  ogg_stream_init(&os, 1);
  ogg_page og;
  ogg_packet op;
  auto put = [&out](const ogg_page& p) {
    out.insert(out.end(), p.header, p.header + p.header_len);
    out.insert(out.end(), p.body, p.body + p.body_len);
  };
  ogg_packet header, comments, codebooks;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codebooks);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codebooks);
  while (ogg_stream_flush(&os, &og)) put(og);
  auto drain = [&] {
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) put(og);
      }
    }
  };
  // Samples that do not fill a whole frame are dropped: 10 samples in 3 channels give 3 frames.
  const size_t frames = samples.size() / static_cast<size_t>(channels);
  for (size_t done = 0; done < frames;) {
    const int n = static_cast<int>(std::min<size_t>(frames - done, 4096));
    float** buf = vorbis_analysis_buffer(&vd, n);
    for (int i = 0; i < n; ++i)
      for (int c = 0; c < channels; ++c)
        buf[c][i] = samples[(done + static_cast<size_t>(i)) * channels + c] / 32768.0f;
    vorbis_analysis_wrote(&vd, n);
    drain();
    done += static_cast<size_t>(n);
  }
  // A write of 0 frames marks the end of input, so the drain that follows emits the last blocks.
  vorbis_analysis_wrote(&vd, 0);
  drain();
  while (ogg_stream_flush(&os, &og)) put(og);
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

}  // namespace velka
