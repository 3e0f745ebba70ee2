#pragma once
// The program file of `velka gan`: one statement a line, '#' starting a
// comment.
//   frame F FILE   frame number F (1 to 128) is the picture FILE
//   entry E F      frame entry E (1 to 128) holds frame F (0: unused, black)
//   show N | wait N | jump N | end
//                  the commands, the first of them being command 1
// A file with frame or entry lines describes the whole animation; one
// without them takes its pictures from the command line, entry N holding the
// N-th picture.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/image/gan_format.h"

namespace velka::tools {

struct GanProgram {
  struct Frame {
    int32_t number = 0;
    std::string file;
    int line = 0;
  };
  std::vector<gan::Command> commands;  // commands 0..n, command 0 an end
  std::vector<int> commandLines;       // the line of each command (0 for command 0)
  std::vector<Frame> frames;           // in the order listed
  std::vector<int32_t> entries;        // entry j + 1 holds frame entries[j]; -1 not listed
  std::vector<int> entryLines;

  bool ListsFrames() const { return !frames.empty() || !entries.empty(); }
  // Entry n (from 1) is in the table: listed, or the n-th of `pictures` given
  // on the command line.
  bool HasEntry(int32_t n, size_t pictures) const;
};

// Parses and checks the file: every frame held by an entry, every frame an
// entry holds listed. False with "line N: ..." in `error`.
bool ParseGanProgram(std::string_view text, GanProgram& out, std::string& error);

// Checks that every "show N" names an entry (N below 1 shows black), with
// `pictures` given on the command line for a file that lists no frames.
bool CheckShows(const GanProgram& program, size_t pictures, std::string& error);

// The program file of a GAN file: its frames as "frameNNN.png", every entry
// of its table and any further entry a show names (0 for one that shows
// black), then commands 1 .. the last one that is not an end, and one end.
std::string FormatGanProgram(std::span<const uint8_t> file, const gan::FrameTable& frames);

// The picture file name of frame `number`.
std::string FramePictureName(int32_t number);

}  // namespace velka::tools
