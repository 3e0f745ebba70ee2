#pragma once
// The message display's options that the system settings read and write
// (settings 1 to 4, and 37) and the save container keeps. They exist from
// program start, before and independently of the message display, which reads
// them from here.
#include <cstdint>

namespace velka {

struct MessageSettings {
  int skipReadOnly = 1;            // skipping passes only messages read before
  uint8_t skipThroughChoices = 0;  // a choice does not end skip mode
  int autoSpeed = 500;             // auto-advance scale
  int typingDelay = 500;           // per-character delay base
  // Word wrapping of half-width text in the message display and the text
  // boxes: setting 37 (off unless a scenario or the saved settings turn it
  // on), or on for the whole run with --word-wrap, which the saved setting
  // does not record.
  uint8_t wordWrap = 0;
  bool wordWrapForced = false;

  bool WordWrap() const { return wordWrap != 0 || wordWrapForced; }
};

}  // namespace velka
