/*
 * Turns the `velka gan` program text into a GanProgram and turns a GAN file back into such text.
 * ParseGanProgram strips comments and splits each line into words, then passes each statement to
 * ParseLine. ParseLine appends frames, entries or commands and refuses duplicates, and once every
 * line is read CheckFramesAndEntries compares frames against entries. CheckShows is a separate
 * step, run once the caller knows how many pictures came on the command line. FormatGanProgram
 * writes a program from a file's entry and command tables and its decoded frames, in a form
 * ParseGanProgram reads back.
 */
#include "tools/velka/gan_program.h"

#include <cctype>
#include <cstdio>
#include <sstream>

namespace velka::tools {
namespace {

std::string At(int line, const std::string& what) { return "line " + std::to_string(line) + ": " + what; }

// A whole number in [lo, hi] as the next word.
bool ReadNumber(std::istringstream& words, long long lo, long long hi, int32_t& out) {
  // The number is read as a long long, so a value beyond int32 fails the range test and does not
  // wrap. A word that is not a number fails the extraction.
  long long v = 0;
  if (!(words >> v) || v < lo || v > hi) return false;
  out = static_cast<int32_t>(v);
  return true;
}

bool ParseLine(const std::string& op, std::istringstream& words, int line, GanProgram& out,
               std::string& error) {
  if (op == "frame") {
    int32_t number = 0;
    std::string file;
    if (!ReadNumber(words, 1, gan::kMaxFrame, number) || !std::getline(words >> std::ws, file)) {
      error = At(line, "expected \"frame F FILE\" with F from 1 to 128");
      return false;
    }
    while (!file.empty() && std::isspace(static_cast<unsigned char>(file.back()))) file.pop_back();
    // Two lines for the same frame number are refused, and the message names the line of the
    // first.
    for (const GanProgram::Frame& f : out.frames) {
      if (f.number == number) {
        error = At(line,
                   "frame " + std::to_string(number) + " is already given on line " + std::to_string(f.line));
        return false;
      }
    }
    out.frames.push_back({number, file, line});
    return true;
  }
  if (op == "entry") {
    int32_t entry = 0, frame = 0;
    if (!ReadNumber(words, 1, gan::kMaxEntries, entry) || !ReadNumber(words, 0, gan::kMaxFrame, frame)) {
      error = At(line, "expected \"entry E F\" with E from 1 to 128 and F from 0 to 128");
      return false;
    }
    if (out.entries.size() < size_t(entry)) {
      out.entries.resize(size_t(entry), -1);
      out.entryLines.resize(size_t(entry), 0);
    }
    // Only -1 counts as unset. An entry set to 0 (black) is still given, so a second line for it
    // is refused.
    if (out.entries[size_t(entry - 1)] != -1) {
      error = At(line, "entry " + std::to_string(entry) + " is already given on line " +
                           std::to_string(out.entryLines[size_t(entry - 1)]));
      return false;
    }
    out.entries[size_t(entry - 1)] = frame;
    out.entryLines[size_t(entry - 1)] = line;
    return true;
  }
  // An end is op 0 with argument 0. The other three commands accept any int32 argument; only shows
  // are checked later, by CheckShows.
  gan::Command c;
  if (op == "end") {
    c = {0, 0};
  } else if (op == "show" || op == "wait" || op == "jump") {
    if (!ReadNumber(words, INT32_MIN, INT32_MAX, c.arg)) {
      error = At(line, "expected \"" + op + " N\"");
      return false;
    }
    c.op = op == "show" ? gan::kShow : op == "wait" ? gan::kWait : gan::kJump;
  } else {
    error =
        At(line, "expected \"show N\", \"wait N\", \"jump N\", \"end\", \"frame F FILE\" or \"entry E F\"");
    return false;
  }
  // `commands` already holds command 0, so this cap on its size counts that slot as well.
  if (out.commands.size() >= size_t(gan::kCommandCount)) {
    error = At(line, "more than 1023 commands");
    return false;
  }
  out.commands.push_back(c);
  out.commandLines.push_back(line);
  return true;
}

// Every frame is held by an entry (a frame's data is stored with its entries)
// and every frame an entry holds is given.
bool CheckFramesAndEntries(const GanProgram& p, std::string& error) {
  // Entries holding a frame below 1 (0 for black, -1 for not listed) need no frame line.
  for (size_t j = 0; j < p.entries.size(); ++j) {
    const int32_t frame = p.entries[j];
    if (frame < 1) continue;
    bool given = false;
    for (const GanProgram::Frame& f : p.frames) given = given || f.number == frame;
    if (!given) {
      error = At(p.entryLines[j], "entry " + std::to_string(j + 1) + " holds frame " + std::to_string(frame) +
                                      ", which no \"frame\" line gives");
      return false;
    }
  }
  // Every frame line must be held by at least one entry.
  for (const GanProgram::Frame& f : p.frames) {
    bool held = false;
    for (int32_t e : p.entries) held = held || e == f.number;
    if (!held) {
      error = At(f.line, "frame " + std::to_string(f.number) + " is held by no entry");
      return false;
    }
  }
  return true;
}

}  // namespace

// Numbers below 1 never name an entry. Without frame lines, entries 1 to `pictures` exist. With
// them, the entry must lie inside the table and not be -1, so an entry holding 0 counts.
bool GanProgram::HasEntry(int32_t n, size_t pictures) const {
  if (n < 1) return false;
  if (!ListsFrames()) return size_t(n) <= pictures;
  return size_t(n) <= entries.size() && entries[size_t(n - 1)] != -1;
}

bool ParseGanProgram(std::string_view text, GanProgram& out, std::string& error) {
  out = GanProgram{};
  out.commands.assign(1, gan::Command{});
  out.commandLines.assign(1, 0);
  std::istringstream in{std::string(text)};
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    // The '#' is cut before the line is split, wherever it stands, including inside a frame's file
    // name.
    if (size_t hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::string op;
    // Blank lines and lines holding only a comment are skipped, but they still count toward the
    // line numbers.
    if (!(words >> op)) continue;
    if (!ParseLine(op, words, number, out, error)) return false;
    std::string extra;
    // A frame statement has already taken the rest of its line as FILE, so extra words are checked
    // only for the other statements.
    if (op != "frame" && (words >> extra)) {
      error = At(number, "unexpected \"" + extra + "\"");
      return false;
    }
  }
  // The cross-check waits until all lines are read, because entry lines may come before or after
  // the frame lines they refer to.
  return CheckFramesAndEntries(out, error);
}

bool CheckShows(const GanProgram& program, size_t pictures, std::string& error) {
  // Checking starts at 1 to skip command 0. A show with an argument below 1 shows black and needs
  // no entry.
  for (size_t i = 1; i < program.commands.size(); ++i) {
    const gan::Command& c = program.commands[i];
    if (c.op == gan::kShow && c.arg >= 1 && !program.HasEntry(c.arg, pictures)) {
      error = At(program.commandLines[i],
                 "show " + std::to_string(c.arg) + ": there is no frame entry " + std::to_string(c.arg));
      return false;
    }
  }
  return true;
}

std::string FramePictureName(int32_t number) {
  char name[32];
  // The number is padded to three digits: 7 gives "frame007.png" and 128 gives "frame128.png".
  std::snprintf(name, sizeof name, "frame%03d.png", number);
  return name;
}

std::string FormatGanProgram(std::span<const uint8_t> file, const gan::FrameTable& frames) {
  std::string text;
  for (int32_t f = 1; f <= gan::kMaxFrame; ++f)
    if (frames[size_t(f)]) text += "frame " + std::to_string(f) + " " + FramePictureName(f) + "\n";
  // Every entry in use, and those beyond them that a show names: the player
  // reads any of the 128 entries, showing its frame when some entry in use
  // decoded it and black otherwise.
  int32_t n = gan::EntryCountOf(file);
  for (int32_t i = 1; i < gan::kCommandCount; ++i) {
    const gan::Command c = gan::CommandAt(file, i);
    if (c.op == gan::kShow && c.arg > n && c.arg <= gan::kMaxEntries) n = c.arg;
  }
  for (int32_t j = 0; j < n; ++j) {
    const int32_t frame = gan::EntryAt(file, j).frame;
    // A frame that is out of range or was not decoded is written as 0. That way no entry names a
    // frame without a frame line, which the parser would refuse.
    const bool shown = frame >= 1 && frame <= gan::kMaxFrame && frames[size_t(frame)];
    text += "entry " + std::to_string(j + 1) + " " + std::to_string(shown ? frame : 0) + "\n";
  }
  // A blank line separates the tables from the commands, and it is written only when some table
  // line was.
  if (!text.empty()) text += "\n";

  // `last` is the highest command that is not an end. The loop writes commands 1 to last + 1
  // (stopping at kCommandCount), so a single end follows them. Any op other than show, wait or
  // jump is written as an end.
  int32_t last = 0;
  for (int32_t i = 1; i < gan::kCommandCount; ++i)
    if (gan::CommandAt(file, i).op != 0) last = i;
  for (int32_t i = 1; i <= last + 1 && i < gan::kCommandCount; ++i) {
    const gan::Command c = gan::CommandAt(file, i);
    const char* name = c.op == gan::kShow   ? "show"
                       : c.op == gan::kWait ? "wait"
                       : c.op == gan::kJump ? "jump"
                                            : nullptr;
    text += name != nullptr ? std::string(name) + " " + std::to_string(c.arg) + "\n" : "end\n";
  }
  return text;
}

}  // namespace velka::tools
