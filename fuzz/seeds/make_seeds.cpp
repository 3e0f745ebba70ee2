// Writes the seed inputs of the fuzz targets whose formats our own code makes
// (Ogg Vorbis through the encoder, wave files, archives through the archive
// writer, key files, name lists, GGP images, scenarios assembled from the demo
// games' sources) and the scenario dictionary (every command word of the
// command table). Run from the source folder:
//   velka_make_fuzz_seeds CORPUS DICT
// writes CORPUS/<target>/<seed> and DICT/snr_run.dict. The checked-in
// fuzz/corpus/ and fuzz/dict/snr_run.dict were made this way.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/audio/ogg_encoder.h"
#include "engine/core/byte_io.h"
#include "engine/core/profile.h"
#include "engine/files/cipher.h"
#include "engine/files/mpx_writer.h"
#include "engine/image/ggp_writer.h"
#include "engine/script/asm/assembler.h"
#include "engine/script/command_table.h"

using namespace velka;

namespace {

using Bytes = std::vector<uint8_t>;
std::filesystem::path g_root;

void Put(const std::string& target, const std::string& name, const Bytes& bytes) {
  const std::filesystem::path dir = g_root / target;
  std::filesystem::create_directories(dir);
  FILE* f = std::fopen((dir / name).c_str(), "wb");
  if (!f) {
    std::perror((dir / name).c_str());
    std::exit(1);
  }
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

Bytes Cat(uint8_t first, const Bytes& rest) {
  Bytes out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return out;
}

Bytes Text(std::string_view s) { return Bytes(s.begin(), s.end()); }

std::vector<int16_t> Tone(int frames, int channels) {
  std::vector<int16_t> s(size_t(frames) * size_t(channels));
  for (int i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c)
      s[size_t(i * channels + c)] = int16_t(8000 * std::sin(i * 0.05 * (c + 1)));
  return s;
}

// A RIFF WAVE file of 16-bit PCM, with an extra chunk before "data" when asked.
Bytes Wave(int channels, int rate, const std::vector<int16_t>& samples, bool listChunk) {
  Bytes out;
  ByteWriter w(out);
  const uint32_t dataBytes = uint32_t(samples.size() * 2);
  w.Bytes(Text("RIFF"));
  w.U32(4 + 26 + (listChunk ? 14 : 0) + 8 + dataBytes);
  w.Bytes(Text("WAVEfmt "));
  w.U32(18);
  w.U16(1);
  w.U16(uint16_t(channels));
  w.U32(uint32_t(rate));
  w.U32(uint32_t(rate * channels * 2));
  w.U16(uint16_t(channels * 2));
  w.U16(16);
  w.U16(0);
  if (listChunk) {
    w.Bytes(Text("LIST"));
    w.U32(5);  // odd: skipped with its pad byte
    w.Bytes(Text("INFO!"));
    w.U8(0);
  }
  w.Bytes(Text("data"));
  w.U32(dataBytes);
  for (int16_t s : samples) w.U16(uint16_t(s));
  return out;
}

Bytes Archive(const std::vector<std::pair<std::string, Bytes>>& members, KeySchedules* keys) {
  MpxWriter writer;
  std::string error;
  for (const auto& [name, data] : members)
    if (!writer.AddBytes(name, data, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
  return writer.Build(keys);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s CORPUS DICT\n", argv[0]);
    return 2;
  }
  g_root = argv[1];

  // Scenario commands: each command word as it stands in the code, with the
  // word of an instruction's length after it when the fixed operands give it.
  {
    std::string dict = "# Command words of the command table (velka_make_fuzz_seeds).\n";
    char line[64];
    for (const CommandInfo& c : AllCommands()) {
      const size_t length = 4 + FixedOperandBytes(c.operands);
      std::snprintf(line, sizeof line, "%s=\"\\x%02X\\x%02X\\x%02X\\x%02X\"\n", c.mnemonic, c.opcode & 0xFF,
                    c.opcode >> 8, unsigned(length & 0xFF), unsigned(length >> 8));
      dict += line;
    }
    std::filesystem::create_directories(argv[2]);
    FILE* f = std::fopen((std::filesystem::path(argv[2]) / "snr_run.dict").c_str(), "w");
    if (!f) return 1;
    std::fputs(dict.c_str(), f);
    std::fclose(f);
  }

  // Sounds: the first byte picks decoding from memory (0), an Ogg member (1)
  // or a wave member (2).
  const Bytes mono = EncodeOggVorbis(Tone(4000, 1), 1, 22050, 0.0f);
  const Bytes stereo = EncodeOggVorbis(Tone(3000, 2), 2, 44100, 0.0f);
  if (mono.empty() || stereo.empty()) return 1;
  Put("sound_load", "ogg_mono", Cat(0, mono));
  Put("sound_load", "ogg_stereo_member", Cat(1, stereo));
  Put("sound_load", "wave_member", Cat(2, Wave(2, 11025, Tone(200, 2), true)));
  Put("wave_scan", "plain", Wave(1, 8000, Tone(64, 1), false));
  Put("wave_scan", "list_chunk", Wave(2, 11025, Tone(32, 2), true));

  // Name lists: bare, quoted and bracketed entries, double-byte characters,
  // comments after an entry, CR LF and lone CR line ends.
  Put("text_list", "names",
      Text("Alice\n\"Bob Smith\" trailing words\r\n[Carol]\r\x82\xa0\x82\xa2\n\n  'Dave'\tx\n"));

  // Key files: two bytes of key-file length, the key, then data.
  {
    Bytes seed = {5, 0};
    for (uint8_t b : Text("key42")) seed.push_back(b);
    for (int i = 0; i < 2100; ++i) seed.push_back(uint8_t(i * 7));  // crosses a 2048-byte block
    Put("cipher_key", "short_key", seed);
    Bytes longKey = {0x2C, 0x01};  // 300 bytes: the key schedules' period exceeds 256 blocks
    for (int i = 0; i < 300; ++i) longKey.push_back(uint8_t(1 + i % 255));
    longKey.insert(longKey.end(), 64, 0xAB);
    Put("cipher_key", "long_key", longKey);
    // A key and no data (this once stopped the target in its own comparison).
    Put("cipher_key", "key_without_data", {3, 0, 'a', 'b', 'c'});
  }

  // Archives: a plain one holding a name list, and an enciphered one with the
  // built-in key the target opens with.
  const std::vector<std::pair<std::string, Bytes>> members = {
      {"NAME.TXT", Text("Alice\n\"Bob Smith\"\n")}, {"A.BIN", Bytes(300, 0x5A)}, {"EMPTY", {}}};
  Put("archive_index", "plain", Archive(members, nullptr));
  KeySchedules velka2(Velka2Profile().cipherKey);
  Put("archive_index", "enciphered", Archive(members, &velka2));

  // The enciphered reader: 16 bytes of seeks and reads, then a file deciphered
  // with VelkaSys's key.
  {
    Bytes seed = {0x10, 0, 0, 0, 0x00, 0x08, 0, 0, 0x40, 0xF0, 0, 0, 0x80, 0x01, 0, 0};
    KeySchedules sys(VelkaSysProfile().cipherKey);
    const Bytes body = EncipherBytes(sys, Bytes(5000, 0x33));
    seed.insert(seed.end(), body.begin(), body.end());
    Put("cipher_reader", "two_blocks", seed);
  }
  // Pictures: the first byte picks a whole file (0) or a cell list (3).
  {
    std::vector<uint8_t> rgb(8 * 6 * 3), argb(4 * 4 * 4);
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 37);
    for (size_t i = 0; i < argb.size(); ++i) argb[i] = uint8_t(i * 11);
    const std::vector<CellRecord> cells = {{1, 2, 0, 0, 4, 3}, {-3, 7, 4, 3, 4, 3}};
    Put("ggp_load", "rgb_cells", Cat(0, ggp::MakeGgp(rgb.data(), 8, 6, GT_RGB, &cells)));
    Put("ggp_load", "argb", Cat(0, ggp::MakeGgp(argb.data(), 4, 4, GT_ARGB)));
    Put("ggp_load", "cell_list", Cat(3, Text(ggp::FormatCellList(cells))));
  }

  // Scenarios: the first byte picks the program (0 Velka2, 1 VelkaSys).
  const std::pair<const char*, uint8_t> scripts[] = {{"games/velka2-demo/SNR/start.vsc", 0},
                                                     {"games/velkasys-demo/SNR/start.vsc", 1}};
  for (const auto& [path, program] : scripts) {
    std::ifstream in(path);
    std::stringstream source;
    source << in.rdbuf();
    const snrasm::AssembleResult r = snrasm::Assemble(source.str());
    if (!in || !r.ok()) {
      std::fprintf(stderr, "%s: %s\n", path, r.ErrorText(path).c_str());
      return 1;
    }
    Put("snr_run", program ? "velkasys_demo" : "velka2_demo", Cat(program, r.snr));
  }
  return 0;
}
