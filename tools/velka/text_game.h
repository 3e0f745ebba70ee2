#pragma once
// A game's translatable texts for `velka text`: the scenario and data
// archives read whole, and one item per text a player can see (a message, a
// string that a command sets or draws, an entry of the name or item list),
// each with the bytes it stands for and where the game shows it.
#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/profile.h"
#include "engine/image/geometry.h"
#include "engine/script/line_map.h"

namespace velka::text {

// A font as the `font` command makes it.
struct FontSetup {
  std::string face;  // CP932
  int32_t size = 0, shadow = 0, smooth = 0, italic = 0, bold = 0;
  bool operator<(const FontSetup& o) const;
};

// Where a message is typed (msg.text and msg.font).
struct MessageWindow {
  Rect rect;
  int32_t lineHeight = 0;
  FontSetup font;
};

// Where a string is drawn (str.draw / str.drawimage).
struct TextBox {
  Rect rect;
  int32_t spacing = 0;
  FontSetup font;
};

struct TextItem {
  enum Kind { kMessage, kString, kFormat, kList } kind = kMessage;
  size_t member = 0;     // index in its archive's members
  bool inList = false;   // a member of DATA (a list) rather than of SNR
  std::string context;   // msgctxt
  uint32_t offset = 0;   // code offset of the instruction; for a list, the entry number
  std::string id;        // msgid
  std::string original;  // the CP932 bytes the translation replaces
  size_t begin = 0;      // `original`'s place in the instruction (or the list file)
  size_t end = 0;
  std::vector<std::string> comments, references;
  std::optional<MessageWindow> window;  // messages, when the scripts set one up
  std::optional<TextBox> box;           // strings drawn as a text box
};

struct Member {
  std::string name;  // CP932
  std::vector<uint8_t> bytes;
};

struct ArchiveData {
  std::vector<Member> members;
  bool enciphered = false;
  bool present = false;  // the game has this archive file
};

struct Game {
  std::filesystem::path dir;
  Program program = Program::Velka2;
  bool tags = true;   // message runs know "$n" and the "$" tags
  bool lists = true;  // the program reads the name and item lists
  std::vector<uint8_t> key;
  ArchiveData snr, data;
  std::vector<TextItem> items;
  // Per script (index in snr.members): labels that point inside an
  // instruction, which a rebuilt script could not keep where they were.
  std::vector<std::vector<uint32_t>> labelsInside;
  // Per script: its line map (SNRMAP/NAME.map) when it has one made for its
  // bytes, and the code offsets of its instructions in order.
  std::vector<std::optional<LineMap>> maps;
  std::vector<std::vector<uint32_t>> starts;
};

// Reads GAMEDIR's SNR and DATA archives and collects the texts. False with
// `error` when an archive cannot be read (or is made of part files or loose
// files, which `velka text` does not rebuild).
bool LoadGame(const std::filesystem::path& dir, Program program, const std::vector<uint8_t>& key, Game& game,
              std::string& error);

// The decoded immediate value of a 'v' operand word; nullopt for a variable.
std::optional<int32_t> Immediate(uint32_t word);

}  // namespace velka::text
