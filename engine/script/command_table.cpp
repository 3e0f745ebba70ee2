#include "engine/script/command_table.h"

#include <algorithm>
#include <array>

namespace velka {
namespace {

constexpr uint8_t B = kInBoth;
constexpr uint8_t V2 = kInVelka2;

// clang-format off
constexpr CommandInfo kCommands[] = {
  // --- group 00: flow control ---
  {0x0000, "end",              "",     "", B},
  {0x0001, "jumpfile",         "f",    ".SNR", B},
  {0x0002, "callfile",         "f",    ".SNR", B},
  {0x0003, "clearstack",       "",     "", B},
  {0x0004, "jump",             "l",    "", B},
  {0x0005, "call",             "l",    "", B},
  {0x0006, "return",           "",     "", B},
  {0x0007, "jumptable",        "vT",   "", B},
  {0x0008, "calltable",        "vT",   "", B},
  {0x0009, "startall",         "",     "", B},
  {0x000A, "waitall",          "",     "", B},
  {0x000B, "settimer",         "v",    "", B},
  {0x000C, "waittimer",        "",     "", B},
  {0x000D, "helpfile",         "s",    "", B},
  {0x000E, "showhelp",         "",     "", B},
  {0x000F, "jumpkind",         "vl",   "", V2},
  {0x0010, "runon",            "v",    "", V2},
  {0x0011, "jumpfilevar",      "v",    "", V2},
  // --- group 01: images ---
  {0x0100, "img.count",        "w",    "", B},
  {0x0101, "img.load",         "wf",   ".GGP", B},
  {0x0102, "img.clear",        "w",    "", B},
  {0x0103, "img.blit",         "vvvvvvvv", "", B},
  {0x0104, "img.blitblend",    "vvvvvvvv", "", B},
  {0x0105, "img.blendonto",    "vvvvvvvv", "", B},
  {0x0106, "img.copyrect",     "vvvvvvvv", "", B},
  {0x0107, "img.blank",        "vvvv", "", B},
  {0x0108, "img.loadvar",      "vv",   "", B},
  {0x0109, "img.clearrange",   "vv",   "", V2},
  {0x010A, "img.blitcell",     "vvvvv", "", V2},
  {0x010B, "img.blitcellblend", "vvvvv", "", V2},
  {0x010C, "img.blendcell",    "vvvvv", "", V2},
  {0x010D, "img.copycell",     "vvvvv", "", V2},
  // --- group 02: layers ---
  {0x0200, "layer.count",      "w",    "", B},
  {0x0201, "present",          "",     "", B},
  {0x0202, "layer.create",     "vvv",  "", B},
  {0x0203, "layer.pos",        "vvv",  "", B},
  {0x0204, "layer.corners",    "vvvvvvvvv", "", B},
  {0x0205, "layer.visible",    "vv",   "", B},
  {0x0206, "layer.bgcolor",    "vvvvv", "", B},
  {0x0207, "layer.bgimage",    "vvvv", "", B},
  {0x0208, "layer.clear",      "v",    "", B},
  {0x0209, "layer.clearrect",  "vvvvv", "", B},
  {0x020A, "font",             "bsvvvvv", "", B},
  {0x020B, "layer.fade",       "vvvvvvvvvv", "", B},
  {0x020C, "layer.move",       "vvvv", "", B},
  {0x020D, "layer.movecorners", "vvvvvvvvvv", "", B},
  {0x020E, "layer.hittest",    "vv",   "", B},
  {0x020F, "layer.isvisible",  "vv",   "", B},
  {0x0210, "layer.fadeto",     "vvvvvv", "", B},
  {0x0211, "layer.moveby",     "vvvv", "", B},
  {0x0212, "layer.swap",       "vvv",  "", V2},
  {0x0213, "layer.visiblerange", "vvv", "", V2},
  {0x0214, "layer.setup",      "vvvvvvvvv", "", V2},
  {0x0215, "layer.setupcell",  "vvvvvv", "", V2},
  {0x0216, "layer.setupcolor", "vvvvvvvvvv", "", V2},
  {0x0217, "layer.ifvisible",  "vl",   "", V2},
  {0x0218, "layer.ifhidden",   "vl",   "", V2},
  // --- group 03: flags ---
  {0x0300, "flag.count",       "w",    "", B},
  {0x0301, "flag.set",         "v",    "", B},
  {0x0302, "flag.clear",       "v",    "", B},
  {0x0303, "flag.toggle",      "v",    "", B},
  {0x0304, "flag.setrange",    "vv",   "", B},
  {0x0305, "flag.clearrange",  "vv",   "", B},
  {0x0306, "flag.togglerange", "vv",   "", B},
  {0x0307, "flag.ifset",       "vl",   "", B},
  {0x0308, "flag.ifclear",     "vl",   "", B},
  {0x0309, "flag.copy",        "vvv",  "", B},
  // --- group 04: integers (0406 is not a command) ---
  {0x0400, "var.count",        "w",    "", B},
  {0x0401, "set",              "vv",   "", B},
  {0x0402, "inc",              "v",    "", B},
  {0x0403, "dec",              "v",    "", B},
  {0x0404, "calc",             "wE",   "", B},
  {0x0405, "var.fill",         "vvv",  "", B},
  {0x0407, "if",               "C",    "", B},
  {0x0408, "random",           "vv",   "", B},
  {0x0409, "getsetting",       "vv",   "", B},
  {0x040A, "setsetting",       "vv",   "", B},
  {0x040B, "var.getind",       "vv",   "", V2},
  {0x040C, "var.swap",         "vv",   "", V2},
  {0x040D, "var.copy",         "vvv",  "", V2},
  // --- group 05: sound effects and voice ---
  {0x0500, "se.count",         "w",    "", B},
  {0x0501, "se.load",          "vf",   ".WAV", B},
  {0x0502, "se.unload",        "v",    "", B},
  {0x0503, "se.play",          "vv",   "", B},
  {0x0504, "se.stop",          "vv",   "", B},
  {0x0505, "se.wait",          "v",    "", B},
  {0x0506, "voice.play",       "f",    ".OGG", B},
  {0x0507, "voice.stop",       "",     "", B},
  {0x0508, "voice.wait",       "",     "", B},
  {0x0509, "voice.playvar",    "v",    "", B},
  {0x050A, "voice.letter",     "vv",   "", V2},
  {0x050B, "se.loadplay",      "vfv",  ".WAV", V2},
  // --- group 06: music ---
  {0x0600, "music.play",       "fv",   ".OGG", B},
  {0x0601, "music.stop",       "",     "", B},
  {0x0602, "music.fadeout",    "v",    "", B},
  // --- group 07: choice screen ---
  {0x0700, "ctl.init",         "v",    "", B},
  {0x0701, "ctl.create",       "vvvvvvv", "", B},
  {0x0702, "ctl.action",       "vlv",  "", B},
  {0x0703, "ctl.enable",       "vv",   "", B},
  {0x0704, "ctl.key",          "vv",   "", B},
  {0x0705, "ctl.repaint",      "",     "", B},
  {0x0706, "choice",           "",     "", B},
  {0x0707, "ctl.textstyle",    "vvvvvvvvvvvv", "", B},
  {0x0708, "ctl.text",         "vs",   "", B},
  {0x0709, "ctl.image",        "vvvvvv", "", B},
  {0x070A, "ctl.part",         "vvvvvvvvv", "", B},
  {0x070B, "ctl.var",          "vv",   "", B},
  {0x070C, "ctl.save",         "v",    "", B},
  {0x070D, "ctl.restore",      "v",    "", B},
  {0x070E, "ctl.max",          "vv",   "", B},
  {0x070F, "ctl.value",        "vv",   "", B},
  {0x0710, "ctl.wheel",        "vlv",  "", B},
  {0x0711, "ctl.wheelon",      "v",    "", B},
  {0x0712, "ctl.thumb",        "vvv",  "", B},
  {0x0713, "ctl.thumbrect",    "vvvvvv", "", B},
  {0x0714, "ctl.page",         "vv",   "", B},
  {0x0715, "choice.timed",     "v",    "", B},
  {0x0716, "ctl.cellbutton",   "vvvvvvvvv", "", V2},
  {0x0717, "ctl.cellbuttonat", "vvvvvvvvvvv", "", V2},
  {0x0718, "ctl.moveenable",   "vvvv", "", V2},
  {0x0719, "ctl.enablerange",  "vvv",  "", V2},
  {0x071A, "ctl.skiptoggle",   "vv",   "", V2},
  {0x071B, "ctl.autotoggle",   "vv",   "", V2},
  {0x071C, "ctl.deleterange",  "vv",   "", V2},
  {0x071D, "ctl.cellimage",    "vvvvv", "", V2},
  {0x071E, "ctl.thumbcells",   "vvvvvvvvvvv", "", V2},
  {0x071F, "ctl.celltype",     "vvvvvvvvvv", "", V2},
  {0x0720, "ctl.celltypeat",   "vvvvvvvvvvvv", "", V2},
  {0x0721, "ctl.cellimages",   "vvvvvvv", "", V2},
  {0x0722, "ctl.cellpart",     "vvvvvvvv", "", V2},
  {0x0723, "ctl.resetparts",   "vv",   "", V2},
  {0x0724, "ctl.paintparts",   "vvvv", "", V2},
  // --- group 08: dungeon ---
  {0x0800, "map.load",         "f",    ".ZMZ", B},
  {0x0801, "map.texture",      "vf",   ".GGP", B},
  {0x0802, "map.active",       "v",    "", B},
  {0x0803, "map.pos",          "vvv",  "", B},
  {0x0804, "map.move",         "vvv",  "", B},
  {0x0805, "map.cell",         "vvv",  "", B},
  {0x0806, "map.compass",      "vvvvv", "", B},
  {0x0807, "map.marker",       "vvvvvvv", "", B},
  {0x0808, "map.reveal",       "vvvvvvvvvvvvvvv", "", V2},
  {0x0809, "map.revealcells",  "vvvvvvvvvvvvv", "", V2},
  // --- group 09: messages and backlog ---
  {0x0900, "msg.text",         "vvvvvv", "", B},
  {0x0901, "msg.face",         "vvvvvvv", "", B},
  {0x0902, "msg.facecell",     "vvv",  "", B},
  {0x0903, "msg.icon",         "vvvvvvv", "", B},
  {0x0904, "msg.iconcell",     "vvv",  "", B},
  {0x0905, "msg.speed",        "v",    "", B},
  {0x0906, "msg.autobase",     "v",    "", B},
  {0x0907, "msg.skiptarget",   "l",    "", B},
  {0x0908, "msg",              "M",    "", B},
  {0x0909, "msg.readrows",     "w",    "", B},
  {0x090A, "msg.readon",       "v",    "", B},
  {0x090B, "msg.readoff",      "",     "", B},
  {0x090C, "log.capacity",     "w",    "", B},
  {0x090D, "log.on",           "",     "", B},
  {0x090E, "log.off",          "",     "", B},
  {0x090F, "msg.font",         "vvvvvvvvv", "", B},
  {0x0910, "msg.nop",          "w",    "", B},
  {0x0911, "log.clear",        "",     "", B},
  {0x0912, "msg.getmode",      "vv",   "", B},
  {0x0913, "msg.setmode",      "vv",   "", B},
  {0x0914, "log.count",        "v",    "", B},
  {0x0915, "log.get",          "vvvvvv", "", B},
  {0x0916, "msg.clearwindows", "",     "", V2},
  // --- group 0A: saves ---
  {0x0A00, "save.declare",     "fv",   ".SAV", B},
  {0x0A01, "save.writesettings", "",   "", B},
  {0x0A02, "save.readsettings", "",    "", B},
  {0x0A03, "save.writepersistent", "vvvv", "", B},
  {0x0A04, "save.readpersistent", "",  "", B},
  {0x0A05, "save.snapshot",    "vvv",  "", B},
  {0x0A06, "save.write",       "v",    "", B},
  {0x0A07, "save.load",        "v",    "", B},
  {0x0A08, "save.list",        "vvvvvv", "", B},
  {0x0A09, "save.last",        "v",    "", B},
  {0x0A0A, "save.writeread",   "",     "", B},
  {0x0A0B, "save.readread",    "",     "", B},
  {0x0A0C, "save.describe",    "v",    "", B},
  {0x0A0D, "save.discard",     "",     "", B},
  // --- group 0B: strings ---
  {0x0B00, "str.count",        "v",    "", B},
  {0x0B01, "str.draw",         "vvvvvvvvvvvvvvvv", "", B},
  {0x0B02, "str.drawimage",    "vvvvvvvvvvvvvvvv", "", B},
  {0x0B03, "str.set",          "vs",   "", B},
  {0x0B04, "str.name",         "vsv",  "", V2},
  // --- group 0C: visited map ---
  {0x0C00, "vmap.create",      "vvv",  "", V2},
  {0x0C01, "vmap.set",         "vvv",  "", V2},
  {0x0C02, "vmap.clear",       "vvv",  "", V2},
  {0x0C03, "vmap.setrect",     "vvvvv", "", V2},
  {0x0C04, "vmap.clearrect",   "vvvvv", "", V2},
  {0x0C05, "vmap.draw",        "vvvvvvvvvvvvvvv", "", V2},
  {0x0C06, "vmap.drawcells",   "vvvvvvvvvvvvv", "", V2},
  // --- group 0D: animation ---
  {0x0D00, "anim.load",        "f",    ".GAN", V2},
  {0x0D01, "anim.play",        "v",    "", V2},
  {0x0D02, "anim.control",     "v",    "", V2},
  {0x0D03, "anim.playing",     "v",    "", V2},
  {0x0D04, "anim.pause",       "vv",   "", V2},
  {0x0D05, "anim.wait",        "",     "", V2},
  // --- group 0E: movie ---
  {0x0E00, "movie",            "vfvvvvvv", ".MPG", V2},
  // --- group 0F: status rules ---
  {0x0F00, "status.store",     "v",    "", V2},
  {0x0F01, "status.load",      "v",    "", V2},
  {0x0F02, "status.recompute", "",     "", V2},
  {0x0F03, "status.reload",    "",     "", V2},
  {0x0F04, "status.equip",     "vvv",  "", V2},
};
// clang-format on

constexpr bool SortedAndUnique() {
  for (size_t i = 1; i < std::size(kCommands); ++i)
    if (kCommands[i - 1].opcode >= kCommands[i].opcode) return false;
  return true;
}
static_assert(SortedAndUnique(), "the command table must be sorted by opcode");

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::span<const CommandInfo> AllCommands() { return kCommands; }

const CommandInfo* FindCommand(uint16_t opcode) {
  auto it = std::lower_bound(std::begin(kCommands), std::end(kCommands), opcode,
                             [](const CommandInfo& c, uint16_t op) { return c.opcode < op; });
  return it != std::end(kCommands) && it->opcode == opcode ? &*it : nullptr;
}

const CommandInfo* FindMnemonic(std::string_view m) {
  for (const CommandInfo& c : kCommands) {
    std::string_view n = c.mnemonic;
    if (n.size() != m.size()) continue;
    bool same = true;
    for (size_t i = 0; i < n.size() && same; ++i) same = Lower(m[i]) == n[i];
    if (same) return &c;
  }
  return nullptr;
}

bool HasCommand(const CommandInfo& c, Program p) {
  return (c.programs & (p == Program::Velka2 ? kInVelka2 : kInVelkaSys)) != 0;
}

}  // namespace velka
