#pragma once
// Error reporting in the system's own words: every box is a string-table text
// (or a formatted text) followed by "\nErrorCode %08X".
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
