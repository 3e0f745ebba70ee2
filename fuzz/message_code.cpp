// Runs arbitrary bytes as a message's byte code (the number, then codes)
// through the message display: typed frame by frame, with Control held on
// odd first bytes, and rebuilt as the save's text line. Nothing a message
// says may read outside its bytes or crash the program.
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/engine.h"
#include "platform/messages.h"
#include "platform/virtual/virtual_host.h"

using namespace velka;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  static platform::VirtualHost host;
  static Engine engine(Velka2Profile(), host);
  static bool ready = [] {
    engine.script.ints.Resize(16);
    engine.messageDisplay.SetTextArea(0, Rect{0, 0, 64, 40}, 10);
    engine.messageDisplay.SetFaceArea(0, Rect{0, 0, 8, 8}, 0, 2);
    engine.messageDisplay.SetReadRows(1);
    engine.messageDisplay.SetReadMarking(true, 0);
    return true;
  }();
  (void)ready;
  const bool control = (data[0] & 1) != 0;
  if (control)
    host.Keys().KeyDown(platform::vk::kControl);
  else
    host.Keys().KeyUp(platform::vk::kControl);
  CMessageDisplay& d = engine.messageDisplay;
  d.Begin(std::span<const uint8_t>(data + 1, size - 1));
  (void)d.CurrentText();
  engine.gameMode = GameMode::kMessage;
  for (int frame = 0; frame < 200 && engine.gameMode == GameMode::kMessage; ++frame) {
    engine.input.Sample();
    d.Update(50);
  }
  (void)d.CurrentText();
  engine.gameMode = GameMode::kScript;
  return 0;
}
