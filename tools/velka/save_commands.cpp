// velka save: inspects a save container: "dump" prints its header, blocks and
// every used slot with each record decoded (text or JSON) and can write the
// thumbnails as PNG files; "check" says whether the container is sound.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/sjis.h"
#include "engine/save/container_view.h"
#include "platform/png_file.h"
#include "tools/velka/commands.h"
#include "tools/velka/tool_files.h"

namespace {

using velka::inspect::ContainerView;
using velka::inspect::SlotView;

// Prints the help text to `to`: stdout for an explicit --help, stderr when the arguments are
// wrong.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: velka save dump FILE [--program velka2|velkasys] [--json] [--thumbnails DIR]\n"
               "       velka save check FILE [--program velka2|velkasys]\n"
               "(options go before or after FILE)\n"
               "\n"
               "dump prints the container's header, its settings, persistent and read-text\n"
               "blocks and every used slot with its records decoded; text lines are\n"
               "converted from Shift-JIS to UTF-8. --json prints one JSON object instead.\n"
               "--thumbnails writes each slot's thumbnail as DIR/slotN.png.\n"
               "check prints \"ok\" or the first fault with its byte offset.\n"
               "The program picks the layout: velkasys slots have no visited-map and\n"
               "animation records and its read-text block keeps one byte per row.\n"
               "Without --program the layout that reads the file is taken; a file\n"
               "damaged in both is reported in the one it looks like. A damaged\n"
               "container is refused with exit status 1.\n");
}

const char* const kSettingNames[] = {
    "animation time scale", "skip read only", "skip through choices", "auto speed",
    "typing delay",         "music muted",    "music volume",         "effects muted",
    "effect volume",        "voice muted",    "voice volume",
};
constexpr int kNamedSettings = 38;  // 11 named, the 26 voice letters, then word wrap

// Valid only for k below kNamedSettings, which TextDump checks. Index 0 to 10 comes from the
// table, 37 is word wrap, and 11 to 36 map to the letters A to Z. For example, k = 12 gives "voice
// B".
std::string SettingName(int k) {
  if (k < 11) return kSettingNames[k];
  if (k == 37) return "word wrap";
  return std::string("voice ") + char('A' + (k - 11));
}

// The date word holds the year in its high 16 bits, then the month and day in one byte each. The
// time word holds the hour in its high 16 bits, then minutes and seconds. For example, time
// 0x000E1E05 prints as 14:30:05.
std::string DateText(uint32_t date, uint32_t time) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04u/%02u/%02u %02u:%02u:%02u", date >> 16, (date >> 8) & 0xFF, date & 0xFF,
                time >> 16, (time >> 8) & 0xFF, time & 0xFF);
  return buf;
}

// Appends `separator` and the number. (Building text by appending keeps
// GCC 12 from reporting impossible overlaps, -Wrestrict, in the inlined
// insert that "text" + std::string would make.)
void AppendNumber(std::string& s, const char* separator, int64_t n) {
  s += separator;
  s += std::to_string(n);
}

// Set bits of a byte array, least significant bit first.
std::vector<uint32_t> SetBitsLsb(const std::vector<uint8_t>& bytes, uint64_t count) {
  // Stops at `count` bits or at the end of `bytes`, whichever comes first, so a short array yields
  // fewer numbers instead of being read past its end. For example, {0x05} with count 8 gives {0,
  // 2}.
  std::vector<uint32_t> out;
  for (uint64_t i = 0; i < count && i / 8 < bytes.size(); ++i)
    if ((bytes[i / 8] >> (i % 8)) & 1) out.push_back(static_cast<uint32_t>(i));
  return out;
}

// The flag numbers the persistent block sets.
std::vector<uint32_t> PersistentSetFlags(const ContainerView::Persistent& p) {
  std::vector<uint32_t> set;
  // Bit numbers are relative to the block's first flag. With firstFlag 100 and a first byte of
  // 0x02, the result is flag 101.
  for (uint32_t i : SetBitsLsb(p.flagBytes, uint32_t(p.flagCount))) set.push_back(uint32_t(p.firstFlag) + i);
  return set;
}

// Read messages of one read-text row (1024 bits, most significant bit first).
std::vector<uint32_t> ReadMessages(const uint8_t* row) {
  std::vector<uint32_t> out;
  for (uint32_t b = 0; b < velka::inspect::kReadRowBytes * 8; ++b)
    if ((row[b / 8] >> (7 - b % 8)) & 1) out.push_back(b);
  return out;
}

size_t CountBits(const std::vector<uint8_t>& bytes) {
  size_t n = 0;
  // Uses the GCC/Clang population-count builtin, one byte at a time.
  for (uint8_t b : bytes) n += static_cast<size_t>(__builtin_popcount(b));
  return n;
}

const char* ImageKindName(int32_t kind) {
  static const char* const kNames[] = {"ARGB", "RGB", "ALPHA"};
  // Pixel kinds 0 to 2 have names; any other value prints as "?".
  return kind >= 0 && kind < 3 ? kNames[kind] : "?";
}

// ---------------------------------------------------------------- text

class Text {
 public:
  // Formats into a 1024-byte buffer, so vsnprintf cuts off longer lines. Every line is prefixed
  // with the current indent. The format attribute lets the compiler check the arguments against
  // `fmt`.
  __attribute__((format(printf, 2, 3))) void Line(const char* fmt, ...) {
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    out += indent;
    out += buf;
    out += '\n';
  }
  // A label followed by a list of numbers on one line.
  void List(const char* label, const std::vector<uint32_t>& values) {
    std::string s = indent + label + ":";
    // An empty list prints as "label: none", so the line is never left bare.
    if (values.empty()) s += " none";
    for (uint32_t v : values) AppendNumber(s, " ", v);
    out += s + "\n";
  }
  // The whole dump accumulates here and is written to stdout in one piece by CmdSave.
  std::string out;
  // Set directly by TextSlot, and applied to every following Line and List call until it is
  // changed again.
  std::string indent;
};

// Converts Shift-JIS to UTF-8 and wraps the result in double quotes. Quotes inside the text are
// not escaped.
std::string Quoted(const std::string& cp932) {
  std::string q(1, '"');
  q += velka::Cp932ToUtf8(cp932);
  q += '"';
  return q;
}
std::string ActionText(const velka::inspect::SavedAction& a) {
  if (a.entry == -1) return "none";
  // An entry of -1 means no action. A call value of 1 prints as a call, and any other value prints
  // as a jump.
  return Quoted(a.file) + " entry " + std::to_string(a.entry) + (a.call == 1 ? " (call)" : " (jump)");
}

// Prints the slot header at the caller's indent, the slot fields at two spaces and the records at
// four. Records come out in the order of s.records; each branch prints fields already decoded into
// the SlotView, so the record list decides only which fields appear and in what order. A record
// name that matches no branch prints nothing.
void TextSlot(Text& t, const SlotView& s) {
  t.Line("slot %d at %u: %u bytes", s.index, s.offset, s.size);
  t.indent = "  ";
  t.Line("saved: %s", DateText(s.date, s.time).c_str());
  t.Line("text: %s", Quoted(s.text).c_str());
  t.Line("thumbnail: %d x %d", s.thumbWidth, s.thumbHeight);
  t.Line("resume: %s label %d", Quoted(s.resumeScript).c_str(), s.resumeLabel);
  t.Line("records:");
  t.indent = "    ";
  for (const velka::inspect::RecordPlace& p : s.records) {
    const std::string name = p.name;
    std::string head =
        std::string(p.name) + " at " + std::to_string(p.offset) + " (" + std::to_string(p.size) + " bytes)";
    if (name == "backlog") {
      t.Line("%s: recording %s", head.c_str(), s.backlogRecording ? "on" : "off");
    } else if (name == "message display") {
      t.Line("%s: read marking %s, row %d, reserved %d", head.c_str(), s.readMarking ? "on" : "off",
             s.readRow, s.readReserved);
    } else if (name == "music") {
      t.Line("%s: %s%s", head.c_str(), s.musicName.empty() ? "none" : Quoted(s.musicName).c_str(),
             s.musicLoop ? ", looping" : "");
    } else if (name == "flags") {
      t.Line("%s: %u flags", head.c_str(), s.flagCount);
      // The "  set" label adds two more spaces to the four-space record indent.
      t.List("  set", SetBitsLsb(s.flagBytes, s.flagCount));
    } else if (name == "variables") {
      t.Line("%s: %zu variables", head.c_str(), s.variables.size());
      std::string nonzero;
      // Only nonzero variables are listed, as index=value pairs. For example, variables {0, 7, 0,
      // -2} print " 1=7 3=-2".
      for (size_t i = 0; i < s.variables.size(); ++i)
        if (s.variables[i] != 0) {
          AppendNumber(nonzero, " ", int64_t(i));
          AppendNumber(nonzero, "=", s.variables[i]);
        }
      t.Line("  nonzero:%s", nonzero.empty() ? " none" : nonzero.c_str());
    } else if (name == "visited map") {
      if (s.mapBits.empty())
        t.Line("%s: no data", head.c_str());
      else
        t.Line("%s: %d x %d x %d, set bits: %zu", head.c_str(), s.mapWidth, s.mapHeight, s.mapDepth,
               CountBits(s.mapBits));
    } else if (name == "image table") {
      t.Line("%s: %zu images", head.c_str(), s.images.size());
      for (size_t i = 0; i < s.images.size(); ++i) {
        const velka::inspect::SavedImageEntry& e = s.images[i];
        if (e.kind == velka::inspect::SavedImageEntry::kNamed)
          t.Line("  %zu: %s", i, Quoted(e.name).c_str());
        else if (e.kind == velka::inspect::SavedImageEntry::kBlank)
          t.Line("  %zu: blank %d x %d %s", i, e.width, e.height, ImageKindName(e.pixelKind));
      }
    } else if (name == "layer windows") {
      std::string order;
      for (int32_t o : s.layerOrder) AppendNumber(order, " ", o);
      t.Line("%s: %zu layers, order%s", head.c_str(), s.layers.size(),
             order.empty() ? " none" : order.c_str());
      for (size_t i = 0; i < s.layers.size(); ++i) {
        const velka::LayerRecord& l = s.layers[i];
        // Layers of width 0 are skipped, but `i` still counts them, so the printed numbers match
        // positions in s.layers.
        if (l.width == 0) continue;
        // The text shows only the first corner of each layer; the JSON dump writes all of them.
        t.Line("  %zu: %d x %d at (%g, %g)%s%s%s, colour %08X, background image %d at (%d, %d) colour %08X",
               i, l.width, l.height, static_cast<double>(l.cornerX[0]), static_cast<double>(l.cornerY[0]),
               (l.flags & velka::LayerRecord::kVisible) ? " visible" : "",
               (l.flags & velka::LayerRecord::kAlphaBlend) ? " blended" : "",
               (l.flags & velka::LayerRecord::kHitTestable) ? " hit-testable" : "", l.color,
               l.backgroundImage, l.backgroundX, l.backgroundY, l.backgroundColor);
      }
    } else if (name == "control panel") {
      t.Line("%s: %d slots, %zu controls, cancel %s, wheel %s (%s, variable %d)", head.c_str(),
             s.controlSlots, s.controls.size(), ActionText(s.cancelAction).c_str(),
             ActionText(s.wheelAction).c_str(), s.wheelEnabled ? "on" : "off", s.wheelVariable);
      for (const velka::inspect::SavedControl& c : s.controls)
        t.Line("  %d: type %d layer %d (%d, %d)-(%d, %d)%s, action %s", c.slot, c.type, c.layer, c.rect.left,
               c.rect.top, c.rect.right, c.rect.bottom, c.enabled ? " enabled" : "",
               ActionText(c.action).c_str());
    } else if (name == "animation") {
      if (s.animationName.empty())
        t.Line("%s: none", head.c_str());
      else
        t.Line("%s: %s in layer %d, playing %u paused %u loaded %u finish %u, command %d, %u ms, frame %d",
               head.c_str(), Quoted(s.animationName).c_str(), s.animationWindow, s.animationFlags[0],
               s.animationFlags[1], s.animationFlags[2], s.animationFlags[3], s.animationCommand,
               s.animationTime, s.animationFrame);
    }
  }
  // Resets the indent so the next slot's header starts at the left margin.
  t.indent.clear();
}

// `layout` is the note from ReadContainer saying how the layout was chosen. The velka2 layout
// decides how the read-text block is shown: as bit rows of messages, or as one byte per row.
std::string TextDump(const ContainerView& v, const std::string& path, const std::string& layout) {
  Text t;
  const bool velka2 = v.program == velka::Program::Velka2;
  t.Line("container %s: %zu bytes, %s", path.c_str(), v.fileSize, layout.c_str());
  t.Line("slots: %d, last saved: %d, used: %zu", v.slotCount, v.lastSaved, v.slots.size());
  if (!v.settings) {
    t.Line("settings: absent");
  } else {
    t.Line("settings at %u:", v.settingsOffset);
    for (int k = 0; k < velka::inspect::kSettingCount; ++k) {
      const int32_t value = (*v.settings)[size_t(k)];
      // Settings below kNamedSettings always print with their names. Later ones print only when
      // nonzero, since they have no name.
      if (k < kNamedSettings)
        t.Line("  %2d %s: %d", k, SettingName(k).c_str(), value);
      else if (value != 0)
        t.Line("  %2d (not used): %d", k, value);
    }
  }
  if (!v.persistent) {
    t.Line("persistent: absent");
  } else {
    const ContainerView::Persistent& p = *v.persistent;
    t.Line("persistent at %u: flags %d + %d, variables %d + %d", v.persistentOffset, p.firstFlag, p.flagCount,
           p.firstVariable, p.variableCount);
    t.List("  set flags", PersistentSetFlags(p));
    std::string values;
    for (size_t i = 0; i < p.values.size(); ++i) {
      // Values are numbered from firstVariable. The sum is taken in int64 so that a large
      // firstVariable cannot overflow.
      AppendNumber(values, " ", int64_t{p.firstVariable} + int64_t(i));
      AppendNumber(values, "=", p.values[i]);
    }
    t.Line("  values:%s", values.empty() ? " none" : values.c_str());
  }
  if (!v.readText) {
    t.Line("read text: absent");
  } else if (velka2) {
    t.Line("read text at %u: %d rows", v.readTextOffset, v.readText->rows);
    for (int32_t r = 0; r < v.readText->rows; ++r) {
      std::vector<uint32_t> read =
          ReadMessages(v.readText->bytes.data() + size_t(r) * velka::inspect::kReadRowBytes);
      std::string label;
      AppendNumber(label, "  row ", r);
      if (!read.empty()) t.List((label + " read").c_str(), read);
    }
  } else {
    t.Line("read text at %u: %d rows", v.readTextOffset, v.readText->rows);
    for (int32_t r = 0; r < v.readText->rows; ++r)
      if (v.readText->bytes[size_t(r)] != 0) t.Line("  row %d: %u", r, v.readText->bytes[size_t(r)]);
  }
  for (const SlotView& s : v.slots) TextSlot(t, s);
  return t.out;
}

// ---------------------------------------------------------------- JSON

class Json {
 public:
  // Writes the key (with a comma if needed) and the bracket, then pushes a fresh "first member"
  // mark for the new level. Every Open must be matched by a Close, and Close does not check that
  // the brackets match.
  void Open(const char* key, char bracket) {
    Key(key);
    out += bracket;
    first_.push_back(true);
  }
  void Close(char bracket) {
    out += bracket;
    first_.pop_back();
  }
  void Int(const char* key, int64_t v) {
    Key(key);
    out += std::to_string(v);
  }
  void Bool(const char* key, bool v) {
    Key(key);
    out += v ? "true" : "false";
  }
  void Double(const char* key, double v) {
    char buf[32];
    // Nine significant digits are enough for a float to read back exactly.
    std::snprintf(buf, sizeof buf, "%.9g", v);
    Key(key);
    out += buf;
  }
  // A Shift-JIS text, converted to UTF-8.
  void Str(const char* key, const std::string& cp932) {
    Key(key);
    Quote(velka::Cp932ToUtf8(cp932));
  }
  // Each element is widened to int64_t, so any integer container works, including std::array and
  // vector<bool>-free vectors of int32_t.
  void Ints(const char* key, const auto& values) {
    Open(key, '[');
    for (auto v : values) Int(nullptr, int64_t(v));
    Close(']');
  }
  // Written even when entry is -1, unlike ActionText, so readers see the raw fields.
  void Action(const char* key, const velka::inspect::SavedAction& a) {
    Open(key, '{');
    Str("file", a.file);
    Int("entry", a.entry);
    Int("call", a.call);
    Close('}');
  }
  std::string out;

 private:
  // Puts a comma before every member of the open container except the first. A null key is used
  // for array elements and for the outermost object. With nothing open, no comma is written.
  void Key(const char* key) {
    if (!first_.empty()) {
      if (!first_.back()) out += ',';
      first_.back() = false;
    }
    if (key) {
      Quote(key);
      out += ':';
    }
  }
  void Quote(const std::string& s) {
    out += '"';
    for (unsigned char c : s) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += char(c);
      } else if (c < 0x20) {
        char buf[8];
        std::snprintf(buf, sizeof buf, "\\u%04x", c);
        out += buf;
      } else {
        out += char(c);
      }
    }
    out += '"';
  }
  // Holds one entry per open container, true until that container's first member has been written.
  std::vector<bool> first_;
};

// Writes every slot field in a fixed order. The visited-map and animation objects are written only
// when the slot's record list names them; the other record objects are written for every slot.
void JsonSlot(Json& j, const SlotView& s) {
  j.Open(nullptr, '{');
  j.Int("slot", s.index);
  j.Int("offset", s.offset);
  j.Int("size", s.size);
  j.Str("saved", DateText(s.date, s.time));
  j.Str("text", s.text);
  j.Int("thumbnailWidth", s.thumbWidth);
  j.Int("thumbnailHeight", s.thumbHeight);
  j.Str("resumeScript", s.resumeScript);
  j.Int("resumeLabel", s.resumeLabel);
  j.Open("records", '[');
  for (const velka::inspect::RecordPlace& p : s.records) {
    j.Open(nullptr, '{');
    j.Str("name", p.name);
    j.Int("offset", p.offset);
    j.Int("size", p.size);
    j.Close('}');
  }
  j.Close(']');
  j.Bool("backlogRecording", s.backlogRecording);
  j.Open("messageDisplay", '{');
  j.Bool("readMarking", s.readMarking);
  j.Int("readRow", s.readRow);
  j.Int("reserved", s.readReserved);
  j.Close('}');
  j.Open("music", '{');
  j.Str("name", s.musicName);
  j.Bool("loop", s.musicLoop);
  j.Close('}');
  j.Open("flags", '{');
  j.Int("count", s.flagCount);
  j.Ints("set", SetBitsLsb(s.flagBytes, s.flagCount));
  j.Close('}');
  j.Ints("variables", s.variables);
  j.Open("images", '[');
  for (const velka::inspect::SavedImageEntry& e : s.images) {
    j.Open(nullptr, '{');
    // Any kind other than named or blank is written as "empty", with no further fields.
    j.Str("kind", e.kind == velka::inspect::SavedImageEntry::kNamed   ? "named"
                  : e.kind == velka::inspect::SavedImageEntry::kBlank ? "blank"
                                                                      : "empty");
    if (e.kind == velka::inspect::SavedImageEntry::kNamed) j.Str("name", e.name);
    if (e.kind == velka::inspect::SavedImageEntry::kBlank) {
      j.Int("width", e.width);
      j.Int("height", e.height);
      j.Int("pixelKind", e.pixelKind);
    }
    j.Close('}');
  }
  j.Close(']');
  j.Open("layers", '{');
  j.Ints("order", s.layerOrder);
  j.Open("windows", '[');
  for (const velka::LayerRecord& l : s.layers) {
    j.Open(nullptr, '{');
    j.Int("flags", l.flags);
    j.Int("width", l.width);
    j.Int("height", l.height);
    j.Open("cornerX", '[');
    for (float x : l.cornerX) j.Double(nullptr, x);
    j.Close(']');
    j.Open("cornerY", '[');
    for (float y : l.cornerY) j.Double(nullptr, y);
    j.Close(']');
    j.Int("color", l.color);
    j.Int("backgroundImage", l.backgroundImage);
    j.Int("backgroundX", l.backgroundX);
    j.Int("backgroundY", l.backgroundY);
    j.Int("backgroundColor", l.backgroundColor);
    j.Close('}');
  }
  j.Close(']');
  j.Close('}');
  j.Open("controlPanel", '{');
  j.Int("slots", s.controlSlots);
  j.Action("cancel", s.cancelAction);
  j.Action("wheel", s.wheelAction);
  j.Bool("wheelEnabled", s.wheelEnabled);
  j.Int("wheelVariable", s.wheelVariable);
  j.Open("controls", '[');
  for (const velka::inspect::SavedControl& c : s.controls) {
    j.Open(nullptr, '{');
    j.Int("slot", c.slot);
    j.Int("type", c.type);
    j.Int("layer", c.layer);
    j.Ints("rect", std::vector<int32_t>{c.rect.left, c.rect.top, c.rect.right, c.rect.bottom});
    // Written as a number rather than as a JSON boolean.
    j.Int("enabled", c.enabled);
    j.Action("action", c.action);
    j.Close('}');
  }
  j.Close(']');
  j.Close('}');
  // The search follows the record list, so these two objects come out in record order and are
  // absent for slots without those records.
  for (const velka::inspect::RecordPlace& p : s.records) {
    if (std::strcmp(p.name, "visited map") == 0) {
      j.Open("visitedMap", '{');
      j.Int("width", s.mapWidth);
      j.Int("height", s.mapHeight);
      j.Int("depth", s.mapDepth);
      j.Int("bitsSet", int64_t(CountBits(s.mapBits)));
      j.Close('}');
    } else if (std::strcmp(p.name, "animation") == 0) {
      j.Open("animation", '{');
      j.Str("name", s.animationName);
      j.Ints("flags", s.animationFlags);
      j.Int("layer", s.animationWindow);
      j.Int("command", s.animationCommand);
      j.Int("time", s.animationTime);
      j.Int("frame", s.animationFrame);
      j.Close('}');
    }
  }
  j.Close('}');
}

// The settings, persistent and readText keys are left out when their block is absent. The
// read-text array is "read" for velka2 (one array of message numbers per row) and "bytes" for
// velkasys (one number per row).
std::string JsonDump(const ContainerView& v) {
  Json j;
  const bool velka2 = v.program == velka::Program::Velka2;
  j.Open(nullptr, '{');
  j.Str("program", velka2 ? "velka2" : "velkasys");
  j.Int("fileSize", int64_t(v.fileSize));
  j.Int("slotCount", v.slotCount);
  j.Int("lastSaved", v.lastSaved);
  j.Ints("slotOffsets", v.slotOffsets);
  if (v.settings) {
    j.Open("settings", '{');
    j.Int("offset", v.settingsOffset);
    j.Ints("values", *v.settings);
    j.Close('}');
  }
  if (v.persistent) {
    const ContainerView::Persistent& p = *v.persistent;
    j.Open("persistent", '{');
    j.Int("offset", v.persistentOffset);
    j.Int("firstFlag", p.firstFlag);
    j.Int("flagCount", p.flagCount);
    j.Ints("setFlags", PersistentSetFlags(p));
    j.Int("firstVariable", p.firstVariable);
    j.Ints("values", p.values);
    j.Close('}');
  }
  if (v.readText) {
    j.Open("readText", '{');
    j.Int("offset", v.readTextOffset);
    j.Int("rows", v.readText->rows);
    j.Open(velka2 ? "read" : "bytes", '[');
    for (int32_t r = 0; r < v.readText->rows; ++r) {
      if (velka2)
        j.Ints(nullptr, ReadMessages(v.readText->bytes.data() + size_t(r) * velka::inspect::kReadRowBytes));
      else
        j.Int(nullptr, v.readText->bytes[size_t(r)]);
    }
    j.Close(']');
    j.Close('}');
  }
  j.Open("slots", '[');
  for (const SlotView& s : v.slots) JsonSlot(j, s);
  j.Close(']');
  j.Close('}');
  return j.out + "\n";
}

bool WriteThumbnails(const ContainerView& v, const std::string& dir) {
  std::error_code ec;
  // An error here is ignored. It shows up as the first PNG that cannot be written.
  std::filesystem::create_directories(dir, ec);
  for (const SlotView& s : v.slots) {
    // Slots with no thumbnail are skipped, so they produce no file.
    if (s.thumbWidth == 0 || s.thumbHeight == 0) continue;
    std::vector<uint32_t> px(size_t(s.thumbWidth) * size_t(s.thumbHeight));
    for (size_t i = 0; i < px.size(); ++i) {
      const uint8_t* p = s.thumbnail.data() + i * 3;
      // Each source pixel is three bytes. Byte 2 goes to bits 16–23, byte 1 to bits 8–15 and byte
      // 0 to bits 0–7, with the top byte set to 0xFF. The thumbnail must hold width × height × 3
      // bytes.
      px[i] = 0xFF000000u | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    const std::string path =
        (std::filesystem::path(dir) / ("slot" + std::to_string(s.index) + ".png")).string();
    if (!velka::platform::WriteRgbPng(path, px.data(), s.thumbWidth, s.thumbHeight)) {
      std::fprintf(stderr, "velka save: %s: cannot write the file\n", path.c_str());
      // Stops at the first failure; files already written are kept.
      return false;
    }
  }
  return true;
}

// The file read in the layout named by --program, or else in the layout that
// reads it: velka2 and velkasys slots hold different records and their
// read-text blocks differ, so only a container without either reads alike in
// both. `layout` says how the layout was chosen; false with `error` set when
// the file is damaged.
struct Reading {
  ContainerView view;
  std::string layout;
  std::string error;
};

const char* ProgramName(velka::Program p) { return p == velka::Program::Velka2 ? "velka2" : "velkasys"; }

// With a given program the file is parsed once. Otherwise it is parsed in both layouts. If both
// succeed, the velka2 view is kept, and the note says whether the layouts truly agree (no slots
// and no read-text block). If only one succeeds, that view is kept.
bool ReadContainer(const std::vector<uint8_t>& bytes, const velka::Program* given, Reading& out) {
  using velka::Program;
  velka::inspect::ContainerFault fault;
  if (given) {
    out.layout = std::string(ProgramName(*given)) + " layout";
    if (velka::inspect::ParseContainer(bytes, *given, out.view, fault)) return true;
    out.error = velka::inspect::FormatFault(fault);
    return false;
  }
  ContainerView sys;
  velka::inspect::ContainerFault sysFault;
  const bool v2 = velka::inspect::ParseContainer(bytes, Program::Velka2, out.view, fault);
  const bool vs = velka::inspect::ParseContainer(bytes, Program::VelkaSys, sys, sysFault);
  if (v2 && vs) {
    const bool alike = out.view.slots.empty() && !out.view.readText;
    out.layout = alike ? "velka2 and velkasys layouts alike"
                       : "velka2 layout; it also reads as velkasys (add --program velkasys)";
    return true;
  }
  if (v2 || vs) {
    // out.view already holds the velka2 result, so it is replaced only when velkasys alone read
    // the file.
    if (vs) out.view = std::move(sys);
    out.layout = std::string(v2 ? "velka2" : "velkasys") + " layout, found by itself";
    return true;
  }
  // Damaged in both: the fault of the layout that reads further, saying
  // which program it looks like and how to read it as the other.
  const bool likeSys = sysFault.offset > fault.offset;
  out.error = velka::inspect::FormatFault(likeSys ? sysFault : fault);
  if (sysFault.offset != fault.offset)
    out.error += std::string(" (it looks like a ") + (likeSys ? "velkasys" : "velka2") +
                 " container; add --program " + (likeSys ? "velka2" : "velkasys") +
                 " to read it as the other)";
  return false;
}

}  // namespace

int CmdSave(int argc, char** argv) {
  // The scan for --help covers every argument first, so help wins even when other arguments are
  // wrong.
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
      Usage(stdout);
      return 0;
    }
  }
  // At least a mode and a file name are needed.
  if (argc < 3) {
    Usage(stderr);
    return 64;
  }
  const std::string mode = argv[1];
  if (mode != "dump" && mode != "check") {
    std::fprintf(stderr, "velka save: unknown mode \"%s\" (see velka save --help)\n", mode.c_str());
    return 64;
  }
  std::optional<velka::Program> program;
  bool json = false;
  std::string path, thumbDir;
  // Options go before or after the file name.
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // An option that takes a value is recognised only when another argument follows it. A trailing
    // "--program" falls through to the unexpected-argument branch.
    const bool hasValue = i + 1 < argc;
    if (a == "--program" && hasValue) {
      const std::string p = argv[++i];
      if (p == "velka2") {
        program = velka::Program::Velka2;
      } else if (p == "velkasys") {
        program = velka::Program::VelkaSys;
      } else {
        std::fprintf(stderr, "velka save: unknown program \"%s\" (velka2 or velkasys)\n", p.c_str());
        return 64;
      }
    } else if (a == "--json" && mode == "dump") {
      json = true;
    } else if (a == "--thumbnails" && hasValue && mode == "dump") {
      thumbDir = argv[++i];
    } else if (path.empty() && (a.empty() || a[0] != '-')) {
      path = a;
    } else {
      std::fprintf(stderr, "velka save: unexpected argument \"%s\" (see velka save --help)\n", a.c_str());
      return 64;
    }
  }
  if (path.empty()) {
    Usage(stderr);
    return 64;
  }
  std::vector<uint8_t> bytes;
  if (!velka::tools::ReadFile(path, bytes)) {
    std::fprintf(stderr, "velka save: %s: cannot read the file\n", path.c_str());
    return 1;
  }
  Reading reading;
  if (!ReadContainer(bytes, program ? &*program : nullptr, reading)) {
    // For check, the fault report is the command's result, so it goes to stdout; for dump it is an
    // error on stderr. Both cases exit with status 1.
    std::fprintf(mode == "check" ? stdout : stderr, "%s: damaged container: %s\n", path.c_str(),
                 reading.error.c_str());
    return 1;
  }
  if (mode == "check") {
    std::printf("ok\n");
    return 0;
  }
  // Only the text form shows the layout note; the JSON form carries the program name instead.
  const std::string out = json ? JsonDump(reading.view) : TextDump(reading.view, path, reading.layout);
  std::fwrite(out.data(), 1, out.size(), stdout);
  // Thumbnails are written after the dump has been printed, so a failure here still leaves the
  // dump on stdout but exits with status 1.
  if (!thumbDir.empty() && !WriteThumbnails(reading.view, thumbDir)) return 1;
  return 0;
}
