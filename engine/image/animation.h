#pragma once
// CAnimation: the player of one GAN animation (Velka2). Load decodes every
// frame of a GAN member of the "GRP" archive at once; Play starts the file's
// command program (show a frame, wait in 24ths of a second, jump) on a layer
// window, and the frame loop's Update runs it by the elapsed milliseconds,
// drawing a frame only when the shown one changes.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/image/gan_format.h"
#include "engine/image/image.h"

namespace velka {

class ByteReader;
class ByteWriter;

// Where the player reads members from, whom it tells about failures and how
// it draws: `draw`(window, frame) copies an 800 x 600 GT_ARGB frame into the
// layer window at (0, 0), or, with a null frame, fills (0, 0, 800, 600) with
// opaque black; a window that does not exist is left alone.
struct AnimationSource {
  CArchive* archive = nullptr;  // the "GRP" archive
  IErrorReporter* reporter = nullptr;
  const StringTable* strings = nullptr;
  std::function<void(int32_t window, const CImage* frame)> draw;
};

class CAnimation {
 public:
  static constexpr uint32_t kRecordSize = 32;
  // Commands run in one update without a wait before the program counts as
  // a loop without waits and the update ends.
  static constexpr int32_t kMaxStepsWithoutWait = gan::kCommandCount + 1;
  // Members larger than this are refused as "no memory" (stage 2).
  static constexpr uint32_t kMaxFileSize = 512u << 20;

  explicit CAnimation(AnimationSource source) : source_(std::move(source)) {}

  // --- fields ---
  bool playing = false;
  bool paused = false;
  bool loaded = false;
  bool finishRequest = false;  // jumps end the animation
  bool scriptWait = false;     // the scenario waits for the end (0D05)
  int32_t window = -1;
  int32_t commandIndex = 1;
  uint32_t accumulated = 0;  // milliseconds
  int32_t currentFrame = 0;  // 0: black
  int32_t shownFrame = 0;
  std::string name;

  // Loads the member `memberName` (Unload first). On failure shows error
  // 30005 with code 0x00070000 + stage and returns false.
  bool Load(const std::string& memberName);
  // The decoding part of Load over a whole file: 0 or the stage (gan::Stage).
  int LoadFromBytes(std::span<const uint8_t> file, const std::string& memberName);
  // Only when loaded: start on `window` (kept when -1) from the current command.
  void Play(int32_t targetWindow);
  void Pause(bool flag, bool resetTime);
  // 0 unload, 1 stop, 2 end at the next jump.
  void Control(int32_t code);
  void Update(uint32_t elapsed);
  bool IsPlaying() const { return playing; }
  // Playing with the scenario waiting for its end.
  bool HoldsScript() const { return playing && scriptWait; }
  void Unload();
  // The decoded frame `n` (1 to 128), or null.
  const uint32_t* FramePixels(int32_t n) const;
  gan::Command CommandAt(int32_t i) const { return gan::CommandAt(header_, i); }
  // The first show command whose entry has no frame to show (beyond the
  // entry table, which is skipped, or an entry without a decoded frame, which
  // shows black): its command index, or -1 when every show has its frame.
  int32_t FirstShowWithoutFrame() const;

  // --- save record (32 bytes) ---
  uint32_t SerializedSize() const { return kRecordSize; }
  void Serialize(ByteWriter& w) const;
  // A damaged record (short, flags other than 0/1, command index outside
  // 0..1024, where 1024 is what an end at command 1023 leaves) changes
  // nothing and returns false. Otherwise unloads, loads the
  // named animation again (false when that fails, left unloaded), takes the
  // record's state and draws the current frame at once.
  bool Restore(ByteReader& r);

 private:
  void DrawFrame(int32_t frame);
  void DrawIfChanged() {
    if (currentFrame != shownFrame) DrawFrame(currentFrame);
  }
  void End(int32_t nextCommand);

  AnimationSource source_;
  std::array<uint8_t, gan::kHeaderSize> header_{};
  gan::FrameTable frames_;
};

}  // namespace velka
