#pragma once
// Error reporting in the system's own words: every box is a string-table text
// (or a formatted text) followed by "\nErrorCode %08X".
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace velka {

// An error that the game thread leaves for the window thread to show after the
// message loop. Text is CP932.
struct PendingError {
  std::string text;
  int stringId = 0;  // 0 = none
  uint32_t code = 0;

  // The one way to leave an error: a string-table id (0 for none), its text
  // (CP932, already formatted) and the code.
  void Set(int id, std::string message, uint32_t errorCode) {
    stringId = id;
    text = std::move(message);
    code = errorCode;
  }
};

// "\nErrorCode %08X"
std::string ErrorCodeLine(uint32_t code);

// Shows error boxes. Implemented by the shell; services that report errors
// themselves (the texture and layer operations) take a reference to it.
class IErrorReporter {
 public:
  virtual ~IErrorReporter() = default;
  // text is CP932; the code line is appended.
  virtual void ReportError(std::string_view text, uint32_t code) = 0;
  virtual void ReportErrorId(int stringId, uint32_t code) = 0;
  // "まだ作ってない" with code 0, for unsupported pixel-format combinations.
  virtual void ReportNotImplemented() = 0;
};

// The engine's reporter, which every service holds by reference: it hands each
// box to the shell once the shell has attached itself, and only logs before
// that (start-up, and tests without a window).
class ErrorReporterSlot : public IErrorReporter {
 public:
  void Attach(IErrorReporter* target) { target_.store(target); }
  void Detach(IErrorReporter* target) { target_.compare_exchange_strong(target, nullptr); }
  void ReportError(std::string_view text, uint32_t code) override;
  void ReportErrorId(int stringId, uint32_t code) override;
  void ReportNotImplemented() override;

 private:
  std::atomic<IErrorReporter*> target_{nullptr};
};

// The origin of an error: the high 16 bits of its code.
namespace error_origin {
constexpr uint32_t kDisplay = 0x00010000;
constexpr uint32_t kGameThread = 0x00020000;
constexpr uint32_t kArchives = 0x00030000;
constexpr uint32_t kImages = 0x00040000;
constexpr uint32_t kStartScript = 0x00050000;
constexpr uint32_t kSoundDevice = 0x00060000;
constexpr uint32_t kAnimations = 0x00070000;
constexpr uint32_t kTextLists = 0x00080000;
constexpr uint32_t kCommand = 0x01000000;  // 0x01GGCC00 | r
}  // namespace error_origin

// The display's device could not be reset after reactivation.
constexpr uint32_t kDeviceResetErrorCode = error_origin::kDisplay | 0x0201;
// Device creation failed in the display-mode negotiation: | the result's low byte.
constexpr uint32_t kDeviceCreateErrorCode = error_origin::kDisplay | 0x0100;

// String-table ids used by the engine.
namespace text_id {
constexpr int kTitle = 103;
constexpr int kClassName = 109;
constexpr int kNameFile = 106;
constexpr int kAskFullscreen = 1000;
constexpr int kAsk16Bit = 1001;
constexpr int kAskFullColour = 1002;
constexpr int kAskWindowed = 1003;
constexpr int kD3DInit = 30000;
constexpr int kGameInit = 30001;
constexpr int kD3DReset = 30002;
constexpr int kArchiveInit = 30003;
constexpr int kOpenFailed = 30004;
constexpr int kGraphicFile = 30005;
constexpr int kReadFailed = 30006;
constexpr int kSoundInit = 30007;
constexpr int kCommandError = 30008;
constexpr int kSaveCreate = 30009;
constexpr int kSaveWrite = 30010;
constexpr int kComInit = 30013;
}  // namespace text_id

}  // namespace velka
