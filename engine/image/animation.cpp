/*
 * Plays one GAN animation. Load reads an archive member, and LoadFromBytes keeps its header, which
 * holds the command program, along with every decoded frame. Play arms the program on a layer
 * window, and Update walks it by elapsed milliseconds: shows set currentFrame, waits spend time
 * and jumps loop, until End stops it. Pixels reach the window only through DrawFrame and the
 * source's draw callback. Serialize and Restore keep the play state in a 32-byte record, and
 * Restore loads the named member again to get its frames.
 */
#include "engine/image/animation.h"

#include <algorithm>
#include <cstring>

#include "engine/core/byte_io.h"
#include "engine/core/error.h"
#include "engine/core/log.h"
#include "engine/core/string_table.h"
#include "engine/files/archive.h"

namespace velka {

bool CAnimation::Load(const std::string& memberName) {
  Unload();
  // Stage stays 1 when there is no archive or the member does not open. It becomes 2 for a member
  // over kMaxFileSize, 3 for a short read, and 0 when all bytes are in.
  int stage = 1;
  std::vector<uint8_t> file;
  CArchive* archive = source_.archive;
  if (archive != nullptr && archive->OpenMember(memberName, true)) {
    const uint32_t size = archive->GetSize();
    stage = 2;
    if (size <= kMaxFileSize) {
      // One byte more than the member keeps the buffer non-empty even for a zero-size member; the
      // extra byte is dropped after the read.
      file.assign(size_t(size) + 1, 0);
      stage = archive->Read(file.data(), size) < size ? 3 : 0;
      file.pop_back();
    }
    archive->CloseMember();
  }
  if (stage == 0) stage = LoadFromBytes(file, memberName);
  if (stage == 0) return true;
  LogDiag("GAN %s: load failed at stage %d\n", memberName.c_str(), stage);
  if (source_.reporter != nullptr) {
    std::string text =
        source_.strings != nullptr ? source_.strings->Format(text_id::kGraphicFile, memberName) : memberName;
    source_.reporter->ReportError(text, error_origin::kAnimations + static_cast<uint32_t>(stage));
  }
  return false;
}

int CAnimation::LoadFromBytes(std::span<const uint8_t> file, const std::string& memberName) {
  Unload();
  header_.fill(0);
  // A file shorter than the header leaves the rest zero, and the decoder refuses such a file as
  // kBadMagic.
  std::memcpy(header_.data(), file.data(), std::min(file.size(), header_.size()));
  if (int stage = gan::DecodeGanFrames(file, frames_); stage != 0) {
    // A zeroed header reads as op 0 at every index, which Update treats as an end.
    header_.fill(0);
    return stage;
  }
  loaded = true;
  name = memberName;
  return 0;
}

void CAnimation::Play(int32_t targetWindow) {
  if (!loaded) return;
  playing = true;
  finishRequest = false;
  if (targetWindow != -1) window = targetWindow;
  // The command index is kept, so play resumes where it stopped; only the time spent in the
  // current wait starts over.
  accumulated = 0;
}

void CAnimation::Pause(bool flag, bool resetTime) {
  paused = flag;
  if (resetTime) accumulated = 0;
}

void CAnimation::Control(int32_t code) {
  switch (code) {
    case 0:
      Unload();
      break;
    case 1:
      playing = false;
      break;
    case 2:
      finishRequest = true;
      break;
    default:
      break;
  }
}

void CAnimation::End(int32_t nextCommand) {
  // Draws any frame shown since the last wait before stopping. The index is left on nextCommand,
  // so a later Play goes on from there.
  DrawIfChanged();
  scriptWait = false;
  playing = false;
  commandIndex = nextCommand;
}

void CAnimation::Update(uint32_t elapsed) {
  if (!playing || paused || !loaded) return;
  uint32_t pending = elapsed;  // only the first wait of the update receives it
  int32_t steps = 0;           // commands since the last wait that passed
  for (;;) {
    const int32_t i = commandIndex;
    // An index outside the table ends play and is left as it is.
    if (i < 0 || i >= gan::kCommandCount) return End(i);
    // More than kCommandCount + 1 commands without a wait passing means the program loops without
    // waiting, so the update stops here and goes on at the next one.
    if (++steps > kMaxStepsWithoutWait) return DrawIfChanged();
    const gan::Command c = CommandAt(i);
    switch (c.op) {
      case gan::kShow:
        if (c.arg < 1)
          currentFrame = 0;
        else if (c.arg <= gan::kMaxEntries)
          currentFrame = gan::EntryAt(header_, c.arg - 1).frame;
        // an argument beyond the entry table is ignored
        commandIndex = i + 1;
        break;
      case gan::kWait: {
        // Elapsed 100 ms with three waits of 1 (41 ms each) leaves 59, then 18 accumulated; the
        // third wait then holds until a later update.
        const uint32_t duration = c.arg < 1 ? 41 : static_cast<uint32_t>(int64_t{c.arg} * 1000 / 24);
        accumulated += pending;
        pending = 0;
        // The index stays on the wait, so the next update tests it again with more time.
        if (accumulated < duration) return DrawIfChanged();
        accumulated -= duration;
        steps = 0;
        commandIndex = i + 1;
        break;
      }
      case gan::kJump:
        if (finishRequest) return End(i + 1);
        // a target outside the table is ignored
        commandIndex = (c.arg >= 0 && c.arg < gan::kCommandCount) ? c.arg : i + 1;
        break;
      default:
        return End(i + 1);
    }
  }
}

void CAnimation::Unload() {
  for (gan::Frame& f : frames_) f.reset();
  header_.fill(0);
  playing = paused = loaded = finishRequest = false;
  window = -1;
  // The program starts at command 1.
  commandIndex = 1;
  accumulated = 0;
  currentFrame = shownFrame = 0;
  name.clear();
}

const uint32_t* CAnimation::FramePixels(int32_t n) const {
  // Frame 0 and out-of-range numbers have no pixels, and DrawFrame shows those as black.
  if (n < 1 || n > gan::kMaxFrame) return nullptr;
  return frames_[size_t(n)].get();
}

int32_t CAnimation::FirstShowWithoutFrame() const {
  for (int32_t i = 0; i < gan::kCommandCount; ++i) {
    const gan::Command c = CommandAt(i);
    if (c.op != gan::kShow || c.arg < 1) continue;  // show 0 blanks on purpose
    if (c.arg > gan::kMaxEntries || FramePixels(gan::EntryAt(header_, c.arg - 1).frame) == nullptr) return i;
  }
  return -1;
}

void CAnimation::DrawFrame(int32_t frame) {
  // Without a window or a callback nothing is drawn, but shownFrame still moves, so DrawIfChanged
  // does not try again.
  if (window != -1 && source_.draw) {
    const uint32_t* px = FramePixels(frame);
    if (px == nullptr) {
      source_.draw(window, nullptr);
    } else {
      CImage view;
      view.Attach(reinterpret_cast<uint8_t*>(const_cast<uint32_t*>(px)), gan::kWidth, gan::kHeight, GT_ARGB);
      source_.draw(window, &view);
    }
  }
  shownFrame = frame;
}

void CAnimation::Serialize(ByteWriter& w) const {
  std::array<uint8_t, kRecordSize> rec{};
  if (loaded) {
    std::memcpy(rec.data(), name.data(), std::min<size_t>(name.size(), 12));
    rec[12] = playing;
    rec[13] = paused;
    rec[14] = loaded;
    rec[15] = finishRequest;
    StoreLe32(rec.data() + 16, static_cast<uint32_t>(window));
    StoreLe32(rec.data() + 20, static_cast<uint32_t>(commandIndex));
    StoreLe32(rec.data() + 24, accumulated);
    StoreLe32(rec.data() + 28, static_cast<uint32_t>(currentFrame));
  }
  w.Bytes(rec);
}

bool CAnimation::Restore(ByteReader& r) {
  const std::string recName = r.FixedString(12);
  uint8_t flags[4];
  for (uint8_t& f : flags) f = r.U8();
  const int32_t recWindow = r.I32();
  const int32_t recCommand = r.I32();
  const uint32_t recTime = r.U32();
  const int32_t recFrame = r.I32();
  for (uint8_t f : flags)
    if (f > 1) r.Fail();
  // An end at the last command leaves the index one past the table, where
  // playing on ends again at once; anything further is damage.
  if (recCommand < 0 || recCommand > gan::kCommandCount) r.Fail();
  // Every check comes before Unload, so a damaged record leaves the current animation untouched.
  if (!r.ok()) return false;

  Unload();
  if (recName.empty()) return true;
  // Load resets every field, and the record's state is set over it afterward.
  if (!Load(recName)) return false;
  playing = flags[0] != 0;
  paused = flags[1] != 0;
  loaded = flags[2] != 0;
  finishRequest = flags[3] != 0;
  window = recWindow;
  commandIndex = recCommand;
  accumulated = recTime;
  currentFrame = recFrame;
  // Unload set shownFrame to 0, so the frame is drawn now instead of waiting for DrawIfChanged.
  DrawFrame(currentFrame);
  return true;
}

}  // namespace velka
