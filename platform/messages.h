#pragma once
// Window message numbers, show commands, message-box flags and virtual-key codes,
// with the values the engine and its scripts have always used.
#include <cstdint>

namespace velka::platform {

// Window messages.
constexpr uint32_t WM_DESTROY = 2;
constexpr uint32_t WM_PAINT = 15;
constexpr uint32_t WM_CLOSE = 16;
constexpr uint32_t WM_QUIT = 18;
constexpr uint32_t WM_ACTIVATEAPP = 28;
constexpr uint32_t WM_SETCURSOR = 32;
constexpr uint32_t WM_COMMAND = 273;
constexpr uint32_t WM_TIMER = 275;
constexpr uint32_t WM_LBUTTONDOWN = 513;
constexpr uint32_t WM_LBUTTONUP = 514;
constexpr uint32_t WM_MOUSEWHEEL = 522;
constexpr uint32_t UM_SHOWERROR = 1025;
constexpr uint32_t UM_SHOWHELP = 1026;
constexpr uint32_t WM_GRAPHNOTIFY = 1811;  // the movie player's event notification

constexpr uint16_t kHelpCommand = 32771;  // the F1 accelerator's command

// Show commands.
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_RESTORE = 9;

// Message boxes.
constexpr unsigned MB_YESNO = 0x04;
constexpr unsigned MB_ICONERROR = 0x10;
constexpr unsigned MB_ICONQUESTION = 0x20;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDOK = 1;

// Virtual-key codes.
namespace vk {
constexpr int kLButton = 1;
constexpr int kRButton = 2;
constexpr int kMButton = 4;
constexpr int kBack = 8;
constexpr int kTab = 9;
constexpr int kReturn = 13;
constexpr int kShift = 16;
constexpr int kControl = 17;
constexpr int kMenu = 18;
constexpr int kEscape = 27;
constexpr int kSpace = 32;
constexpr int kPrior = 33;
constexpr int kNext = 34;
constexpr int kEnd = 35;
constexpr int kHome = 36;
constexpr int kLeft = 37;
constexpr int kUp = 38;
constexpr int kRight = 39;
constexpr int kDown = 40;
constexpr int kInsert = 45;
constexpr int kDelete = 46;
constexpr int k0 = 48;        // '0' to '9' are 48 to 57
constexpr int kA = 65;        // 'A' to 'Z' are 65 to 90
constexpr int kNumpad0 = 96;  // numpad 0 to 9 are 96 to 105
constexpr int kMultiply = 106;
constexpr int kAdd = 107;
constexpr int kSubtract = 109;
constexpr int kDecimal = 110;
constexpr int kDivide = 111;
constexpr int kF1 = 112;  // F1 to F12 are 112 to 123
}  // namespace vk

struct Message {
  uint32_t msg = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
};

constexpr intptr_t MakeLParam(int lo, int hi) {
  return static_cast<intptr_t>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}
constexpr uintptr_t MakeWParam(int lo, int hi) {
  return static_cast<uintptr_t>(static_cast<uint32_t>((lo & 0xFFFF) | ((hi & 0xFFFF) << 16)));
}

}  // namespace velka::platform
