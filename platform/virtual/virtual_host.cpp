/*
 * Runs the game headless on a virtual clock that moves only when frame hooks, idle passes or
 * instruction counts advance it. AdvanceTo fires due periodic timers earliest first at their exact
 * instants and mixes audio up to each instant into an optional WAV file. After each callback it
 * waits for the window thread to handle what the callback posted, and at the end it takes the
 * screenshots now due. GetMessage and DispatchSentMessages publish the window thread's state under
 * busyLock_ for SyncWithWindowThread. Scripted input is applied at frame tops, and message boxes,
 * help files and the clipboard are recorded rather than shown.
 */
#include "platform/virtual/virtual_host.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "platform/png_file.h"

namespace velka::platform {

// ---------------------------------------------------------------- timeline

int ParseKeyName(const std::string& written) {
  // Names are taken in any case ("enter", "ENTER"); letters are the keys' own.
  std::string name = written;
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  static const std::pair<const char*, int> kNames[] = {
      {"RETURN", vk::kReturn}, {"ENTER", vk::kReturn},    {"ESCAPE", vk::kEscape}, {"ESC", vk::kEscape},
      {"SHIFT", vk::kShift},   {"CONTROL", vk::kControl}, {"CTRL", vk::kControl},  {"SPACE", vk::kSpace},
      {"TAB", vk::kTab},       {"LEFT", vk::kLeft},       {"UP", vk::kUp},         {"RIGHT", vk::kRight},
      {"DOWN", vk::kDown}};
  for (auto& [n, code] : kNames)
    if (name == n) return code;
  // A single letter or digit is its own key code, with letters taken in upper case after the
  // conversion above.
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return name[0];
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9') return name[0];
  // F followed only by digits is a function key: "f5" gives kF1 + 4. Any other number after F is
  // rejected rather than read some other way; a lone "F" was already taken as a letter.
  if (name.size() >= 2 && name[0] == 'F' && std::all_of(name.begin() + 1, name.end(), ::isdigit)) {
    int n = std::atoi(name.c_str() + 1);
    if (n >= 1 && n <= 12) return vk::kF1 + n - 1;
    return -1;
  }
  // Otherwise one to three digits are a raw key code: "13" gives 13, and "256" is rejected.
  if (!name.empty() && name.size() <= 3 && std::all_of(name.begin(), name.end(), ::isdigit)) {
    int n = std::atoi(name.c_str());
    return n <= 255 ? n : -1;
  }
  return -1;
}

namespace {

// Button names are case-sensitive, unlike key names.
int ParseButton(const std::string& name) {
  if (name == "left") return vk::kLButton;
  if (name == "right") return vk::kRButton;
  if (name == "middle") return vk::kMButton;
  return -1;
}

// Only a whole base-10 number within [lo, hi] is accepted. An empty string, trailing characters or
// overflow (errno) fail and leave out unchanged.
bool ParseInt(const std::string& s, long long lo, long long hi, long long& out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 10);
  if (errno || *end || v < lo || v > hi) return false;
  out = v;
  return true;
}

}  // namespace

// Each line holds a time in ms, then an event and its arguments; # starts a comment and blank
// lines are skipped. The first bad line stops parsing and puts its number in error, leaving events
// with the lines accepted so far. Otherwise the vector is stably sorted by time, so lines may be
// out of order, and events at the same millisecond keep their written order.
bool ParseInputTimeline(const std::string& text, std::vector<InputEvent>& events, std::string& error) {
  using Kind = InputEvent::Kind;
  std::istringstream lines(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(lines, line)) {
    ++lineNo;
    if (auto hash = line.find('#'); hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string s; words >> s;) w.push_back(s);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      error = "line " + std::to_string(lineNo) + ": " + why;
      return false;
    };
    long long ms = 0;
    if (!ParseInt(w[0], 0, 0xFFFFFFFFLL, ms)) return fail("bad time \"" + w[0] + "\"");
    if (w.size() < 2) return fail("missing event");
    InputEvent e;
    e.ms = static_cast<uint32_t>(ms);
    const std::string& ev = w[1];
    // close, deactivate and activate take no argument, so want stays 2 and the check after the
    // branches rejects any extra word.
    size_t want = 2;
    if (ev == "move") {
      long long x, y;
      if (w.size() != 4 || !ParseInt(w[2], -100000, 100000, x) || !ParseInt(w[3], -100000, 100000, y))
        return fail("move takes X Y");
      e.kind = Kind::Move;
      e.a = static_cast<int>(x);
      e.b = static_cast<int>(y);
      want = 4;
    } else if (ev == "down" || ev == "up" || ev == "click") {
      // The button code is stored in e.a inside the test, and -1 from ParseButton fails the line.
      if (w.size() != 3 || (e.a = ParseButton(w[2])) < 0) return fail(ev + " takes left, right or middle");
      e.kind = ev == "down" ? Kind::Down : ev == "up" ? Kind::Up : Kind::Click;
      want = 3;
    } else if (ev == "key" || ev == "keydown" || ev == "keyup") {
      if (w.size() != 3 || (e.a = ParseKeyName(w[2])) < 0)
        return fail("unknown key \"" + (w.size() > 2 ? w[2] : "") + "\"");
      e.kind = ev == "key" ? Kind::Key : ev == "keydown" ? Kind::KeyDown : Kind::KeyUp;
      want = 3;
    } else if (ev == "wheel") {
      long long n;
      if (w.size() != 3 || !ParseInt(w[2], -273, 273, n)) return fail("wheel takes a number of notches");
      e.kind = Kind::Wheel;
      e.a = static_cast<int>(n);
      want = 3;
    } else if (ev == "close") {
      e.kind = Kind::Close;
    } else if (ev == "deactivate") {
      e.kind = Kind::Deactivate;
    } else if (ev == "activate") {
      e.kind = Kind::Activate;
    } else {
      return fail("unknown event \"" + ev + "\"");
    }
    if (w.size() != want) return fail("extra words after " + ev);
    events.push_back(e);
  }
  std::stable_sort(events.begin(), events.end(),
                   [](const InputEvent& a, const InputEvent& b) { return a.ms < b.ms; });
  return true;
}

// ---------------------------------------------------------------- timers

struct VirtualHost::Timer {
  // Shared by timers_ and the handle. nextDue is the virtual time of the next call, alive is
  // cleared when the handle goes, and running and runner let the handle's destructor tell whether
  // the callback is active on another thread.
  uint32_t period;
  uint64_t nextDue;
  std::function<void()> callback;
  bool alive = true;
  bool running = false;
  std::thread::id runner;
};

class VirtualHost::TimerHandle final : public IPeriodicTimer {
 public:
  TimerHandle(VirtualHost& host, std::shared_ptr<Timer> timer) : host_(host), timer_(std::move(timer)) {}
  // The timer is erased under timerLock_, so AdvanceTo cannot pick it again, and AdvanceTo's own
  // shared_ptr keeps a picked Timer alive. The lock is dropped while sleeping, so AdvanceTo can
  // take it to clear running.
  ~TimerHandle() override {
    std::unique_lock lock(host_.timerLock_);
    timer_->alive = false;
    auto& v = host_.timers_;
    v.erase(std::remove(v.begin(), v.end(), timer_), v.end());
    // Wait for a callback running on another thread; from inside the callback
    // itself, just stop it from running again.
    while (timer_->running && timer_->runner != std::this_thread::get_id()) {
      lock.unlock();
      std::this_thread::sleep_for(std::chrono::microseconds(100));
      lock.lock();
    }
  }

 private:
  VirtualHost& host_;
  std::shared_ptr<Timer> timer_;
};

// ---------------------------------------------------------------- presenter

class VirtualHost::FramePresenter final : public IPresenter {
 public:
  // The frame is resized to width times height and copied under the lock, so Frame can read it
  // from another thread.
  void Present(const uint32_t* pixels, int width, int height) override {
    std::lock_guard g(lock_);
    frame_.resize(static_cast<size_t>(width) * height);
    CopyOpaque(frame_.data(), pixels, frame_.size());
    width_ = width;
    height_ = height;
  }
  // Returns a copy together with its size, so the caller keeps a consistent snapshot after the
  // lock is released. An empty vector means nothing has been presented yet.
  std::vector<uint32_t> Frame(int& w, int& h) {
    std::lock_guard g(lock_);
    w = width_;
    h = height_;
    return frame_;
  }

 private:
  std::mutex lock_;
  std::vector<uint32_t> frame_;
  int width_ = 0;
  int height_ = 0;
};

// ---------------------------------------------------------------- host

namespace {

void PutU32(FILE* f, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::fwrite(b, 1, 4, f);
}
void PutU16(FILE* f, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::fwrite(b, 1, 2, f);
}
// Writes the 44-byte PCM header at the start of the file: 2 channels of 16-bit samples at
// kAudioRate, 4 bytes per frame. It is written with 0 frames when the file opens and again in
// place with the final count. The data size is capped so that 36 + data fits in 32 bits; 1000
// frames give data 4000 and a RIFF size of 4036.
void WriteWavHeader(FILE* f, uint64_t frames) {
  uint32_t data = static_cast<uint32_t>(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u));
  std::fseek(f, 0, SEEK_SET);
  std::fwrite("RIFF", 1, 4, f);
  PutU32(f, 36 + data);
  std::fwrite("WAVEfmt ", 1, 8, f);
  PutU32(f, 16);
  PutU16(f, 1);
  PutU16(f, 2);
  PutU32(f, kAudioRate);
  PutU32(f, kAudioRate * 4);
  PutU16(f, 4);
  PutU16(f, 16);
  std::fwrite("data", 1, 4, f);
  PutU32(f, data);
}

class NoLock final : public IInstanceLock {};

}  // namespace

// The constructing thread counts as the window thread until SetWindowProc names another. If the
// WAV file cannot be opened, audio is still mixed but not written.
VirtualHost::VirtualHost(VirtualOptions options)
    : options_(std::move(options)), presenter_(std::make_unique<FramePresenter>()) {
  queue_.SetWindowThread(std::this_thread::get_id());
  shotTaken_.assign(options_.shots.size(), false);
  if (!options_.audioOut.empty()) {
    wav_ = std::fopen(options_.audioOut.c_str(), "wb");
    if (wav_) WriteWavHeader(wav_, 0);
  }
}

VirtualHost::~VirtualHost() { Finish(); }

// Shots not yet taken are written from the last frame, then the header gets the true length and
// the file is closed. A second call, such as the destructor's after an explicit one, finds every
// shot taken and wav_ null and does nothing.
void VirtualHost::Finish() {
  TakeShots(true);
  std::lock_guard g(audioLock_);
  if (wav_) {
    WriteWavHeader(wav_, wavFrames_);
    std::fclose(wav_);
    wav_ = nullptr;
  }
}

uint32_t VirtualHost::TimeMs() {
  std::lock_guard g(clockLock_);
  return static_cast<uint32_t>(now_);
}

void VirtualHost::SleepMs(uint32_t ms) {
  // Real sleeps are capped at 5 ms and never move the virtual clock; only AdvanceTo does.
  std::this_thread::sleep_for(std::chrono::milliseconds(std::min<uint32_t>(ms, 5)));
}

std::unique_ptr<IPeriodicTimer> VirtualHost::StartPeriodicTimer(uint32_t periodMs,
                                                                std::function<void()> callback) {
  auto t = std::make_shared<Timer>();
  // A period of 0 becomes 1, because a timer whose nextDue never grows would keep AdvanceTo's loop
  // firing it at one instant. The first call comes one period after the current virtual time.
  t->period = std::max<uint32_t>(periodMs, 1);
  {
    std::lock_guard g(clockLock_);
    t->nextDue = now_ + t->period;
  }
  t->callback = std::move(callback);
  std::lock_guard g(timerLock_);
  timers_.push_back(t);
  return std::make_unique<TimerHandle>(*this, t);
}

void VirtualHost::MixUntil(uint64_t ms) {
  std::lock_guard g(audioLock_);
  // target is the total number of frames due by ms, so each call mixes only the difference,
  // rounded down. At 48000 frames a second, 10 ms gives 480 frames.
  uint64_t target = ms * kAudioRate / 1000;
  std::vector<int16_t> buf;
  while (framesMixed_ < target) {
    // Mixed in blocks of at most 4096 stereo frames. Silence is written when no source is open, so
    // the WAV stays in step with virtual time.
    size_t n = static_cast<size_t>(std::min<uint64_t>(target - framesMixed_, 4096));
    buf.assign(n * 2, 0);
    if (audio_) audio_->Mix(buf.data(), n);
    if (wav_) {
      std::fwrite(buf.data(), sizeof(int16_t), n * 2, wav_);
      wavFrames_ += n;
    }
    framesMixed_ += n;
  }
}

// Fires one due timer per pass, earliest nextDue first, with ties going to the first in timers_. A
// timer due several times within the span fires once per period. The clock is set to each due time
// before its callback, so TimeMs inside the callback reads that instant.
void VirtualHost::AdvanceTo(uint64_t target) {
  for (;;) {
    std::shared_ptr<Timer> due;
    {
      std::lock_guard g(timerLock_);
      for (auto& t : timers_)
        if (t->alive && t->nextDue <= target && (!due || t->nextDue < due->nextDue)) due = t;
      if (due) {
        // running and runner are set before timerLock_ drops. A handle destroyed meanwhile on
        // another thread therefore waits for this call to finish.
        due->running = true;
        due->runner = std::this_thread::get_id();
      }
    }
    if (!due) break;
    MixUntil(due->nextDue);
    {
      std::lock_guard g(clockLock_);
      // max keeps the clock from stepping back if a due time lies before now_.
      now_ = std::max(now_, due->nextDue);
    }
    due->nextDue += due->period;
    due->callback();
    {
      std::lock_guard g(timerLock_);
      due->running = false;
    }
    // What the callback posted (a movie's completion, a fade step) is handled
    // at the virtual instant it was posted, not whenever the window thread
    // gets to it, so that runs repeat exactly.
    if (WindowLoopOwesMessages()) SyncWithWindowThread();
  }
  // After the last due timer, audio and the clock move on to target even when no timer fired.
  MixUntil(target);
  {
    std::lock_guard g(clockLock_);
    now_ = target;
  }
  TakeShots(false);
}

void VirtualHost::Advance(uint32_t ms) { AdvanceTo(now_ + ms); }

// A shot is taken once its time is strictly before now_, or at the end when final is set, from the
// last presented frame. Before any frame exists, a kScreenWidth by kScreenHeight frame filled with
// 0xFF000000 is written. A failed write is reported but still marked taken, so it is not retried.
void VirtualHost::TakeShots(bool final) {
  for (size_t i = 0; i < options_.shots.size(); ++i) {
    if (shotTaken_[i]) continue;
    if (!final && options_.shots[i].first >= now_) continue;
    int w = 0, h = 0;
    std::vector<uint32_t> frame = presenter_->Frame(w, h);
    if (frame.empty()) {
      w = kScreenWidth;
      h = kScreenHeight;
      frame.assign(static_cast<size_t>(w) * h, 0xFF000000u);
    }
    if (!WriteRgbPng(options_.shots[i].second, frame.data(), w, h))
      std::fprintf(stderr, "cannot write %s\n", options_.shots[i].second.c_str());
    shotTaken_[i] = true;
  }
}

std::vector<uint32_t> VirtualHost::LastFrame() {
  int w, h;
  return presenter_->Frame(w, h);
}

// Applies, in order, every input event whose time has come. Only the left mouse button posts
// button messages; other keys and buttons only change keys_. Click and Key press now and are
// released at the next FrameTop, so the game sees them held for one frame.
void VirtualHost::ApplyDueEvents() {
  using Kind = InputEvent::Kind;
  while (nextEvent_ < options_.input.size() && options_.input[nextEvent_].ms <= now_) {
    const InputEvent& ev = options_.input[nextEvent_++];
    switch (ev.kind) {
      case Kind::Move:
        cursor_ = Point{ev.a, ev.b};
        break;
      case Kind::Down:
      case Kind::KeyDown:
        keys_.KeyDown(ev.a);
        if (ev.a == vk::kLButton) PostMessage(Message{WM_LBUTTONDOWN, 1, MakeLParam(cursor_.x, cursor_.y)});
        break;
      case Kind::Up:
      case Kind::KeyUp:
        keys_.KeyUp(ev.a);
        if (ev.a == vk::kLButton) PostMessage(Message{WM_LBUTTONUP, 0, MakeLParam(cursor_.x, cursor_.y)});
        break;
      case Kind::Click:
      case Kind::Key:
        keys_.KeyDown(ev.a);
        if (ev.a == vk::kLButton) PostMessage(Message{WM_LBUTTONDOWN, 1, MakeLParam(cursor_.x, cursor_.y)});
        releaseNextFrame_.push_back(ev.a);
        break;
      case Kind::Wheel:
        // wParam carries the notch count times 120, so -2 notches give -240.
        PostMessage(Message{WM_MOUSEWHEEL, MakeWParam(0, ev.a * 120), 0});
        break;
      case Kind::Close:
        PostMessage(Message{WM_CLOSE, 0, 0});
        break;
      case Kind::Deactivate:
        foreground_ = false;
        PostMessage(Message{WM_ACTIVATEAPP, 0, 0});
        break;
      case Kind::Activate:
        foreground_ = true;
        PostMessage(Message{WM_ACTIVATEAPP, 1, 0});
        break;
    }
  }
}

// True only off the window thread, while its loop runs and a posted message is not yet fully
// handled. Waiting from the window thread itself would never end, since only that thread can drain
// the queue.
bool VirtualHost::WindowLoopOwesMessages() {
  std::lock_guard g(busyLock_);
  return windowLoopStarted_ && !windowLoopEnded_ && std::this_thread::get_id() != windowThread_ &&
         (pending_ != 0 || !queue_.Empty());
}

void VirtualHost::SyncWithWindowThread() {
  std::unique_lock g(busyLock_);
  // The window thread is done when it waits for messages with none pending
  // (or waits for the game thread, or has left its loop). Until it first
  // waits, it is still starting up, and the clock must not run ahead of it.
  busyCv_.wait(g, [this] {
    // The predicate can only become true in GetMessage and DispatchSentMessages, which both notify
    // busyCv_. PostMessage only makes it false, so it sends no notify.
    return (windowIdle_ && pending_ == 0 && queue_.Empty()) || windowWaiting_ || windowLoopEnded_;
  });
}

// Releases what Click and Key pressed in the previous frame, then advances whole frames until
// runAllowed agrees. After each advance it applies due input and lets the window thread settle.
// Returns false when the time limit is reached or the window loop has quit.
bool VirtualHost::FrameTop(const std::function<bool()>& runAllowed) {
  for (int k : releaseNextFrame_) {
    keys_.KeyUp(k);
    if (k == vk::kLButton) PostMessage(Message{WM_LBUTTONUP, 0, MakeLParam(cursor_.x, cursor_.y)});
  }
  releaseNextFrame_.clear();
  do {
    AdvanceTo(now_ + options_.frameMs);
    // The limit is checked before input is applied, so no event at or after maxMs takes effect.
    if (now_ >= options_.maxMs) {
      limitReached_ = true;
      return false;
    }
    ApplyDueEvents();
    SyncWithWindowThread();
    if (windowLoopEnded_) return false;
  } while (!runAllowed());
  return true;
}

bool VirtualHost::FrameMayGoOn() {
  if (now_ >= options_.maxMs) {
    limitReached_ = true;
    return false;
  }
  // An input event that is due ends the frame, so that it is applied at the
  // next frame top, with the loop parked, at the same point in every run.
  return nextEvent_ >= options_.input.size() || options_.input[nextEvent_].ms > now_;
}

// Each idle pass costs one virtual millisecond, so a game waiting in a loop still lets timers and
// input move on.
bool VirtualHost::IdlePass() {
  AdvanceTo(now_ + 1);
  return FrameMayGoOn();
}

bool VirtualHost::InstructionsExecuted(uint64_t total) {
  // A total no higher than the last one charges nothing. If kInstructionsPerMs were 1000, reports
  // of 1500 and then 2500 would charge 1 ms and then 2 - 1 = 1 ms.
  if (total > chargedInstructions_) {
    // Whole milliseconds only, counted from the start, so the clock is the
    // same whichever way the instructions were reported.
    uint64_t ms = total / kInstructionsPerMs - chargedInstructions_ / kInstructionsPerMs;
    chargedInstructions_ = total;
    if (ms != 0) AdvanceTo(now_ + ms);
  }
  return FrameMayGoOn();
}

std::unique_ptr<IInstanceLock> VirtualHost::AcquireInstanceLock(const std::string&) {
  return std::make_unique<NoLock>();  // headless runs take no lock
}

bool VirtualHost::CreateMainWindow(const std::string&, bool) {
  // No real window exists; the flag only records the state.
  window_ = true;
  return true;
}

void VirtualHost::DestroyMainWindow() { window_ = false; }

void VirtualHost::ShowWindow(int cmd) {
  // Only minimize, restore and show change the recorded state, and restore also makes the window
  // visible.
  if (cmd == SW_MINIMIZE) iconic_ = true;
  if (cmd == SW_RESTORE) iconic_ = false;
  if (cmd == SW_SHOW || cmd == SW_RESTORE) visible_ = true;
}

// The thread that installs the procedure becomes the queue's window thread, replacing the one set
// by the constructor.
void VirtualHost::SetWindowProc(WindowProc proc) {
  queue_.SetWindowThread(std::this_thread::get_id());
  queue_.SetProc(std::move(proc));
}

// pending_ is raised before the post, so SyncWithWindowThread cannot see zero pending and an empty
// queue while the message is in flight.
void VirtualHost::PostMessage(const Message& m) {
  {
    std::lock_guard g(busyLock_);
    ++pending_;
  }
  queue_.Post(m);
}

intptr_t VirtualHost::SendMessage(const Message& m) { return queue_.Send(m); }

bool VirtualHost::GetMessage(Message& m) {
  {
    std::lock_guard g(busyLock_);
    // handling_ means the last call returned a message still counted in pending_. Coming back here
    // means that message is handled, and the first call has nothing to release.
    if (handling_) {
      handling_ = false;
      --pending_;
    }
    windowWaiting_ = false;
    windowIdle_ = true;
    windowLoopStarted_ = true;
    windowThread_ = std::this_thread::get_id();
    busyCv_.notify_all();
  }
  std::optional<Message> got;
  // Waits for the next message, retrying whenever Wait returns nothing. WM_QUIT ends the loop and
  // wakes any waiter in SyncWithWindowThread.
  while (!(got = queue_.Wait(-1))) {
  }
  m = *got;
  std::lock_guard g(busyLock_);
  windowIdle_ = false;
  if (m.msg == WM_QUIT) {
    windowLoopEnded_ = true;
    busyCv_.notify_all();
    return false;
  }
  handling_ = true;
  return true;
}

// Marks the window thread as waiting for the game thread, which SyncWithWindowThread accepts as
// settled, then handles the messages sent to it. The flag stays set until the next GetMessage.
void VirtualHost::DispatchSentMessages() {
  {
    std::lock_guard g(busyLock_);
    windowWaiting_ = true;
    busyCv_.notify_all();
  }
  queue_.DispatchSent();
}

// The text goes to boxOut followed by a --- separator, and boxes with the error icon are counted.
// A yes/no box takes the next scripted answer and gives No once the answers run out. Every other
// box returns IDOK.
int VirtualHost::MessageBox(const std::string& text, const std::string&, unsigned flags) {
  std::lock_guard g(boxLock_);
  std::fprintf(options_.boxOut, "%s\n---\n", text.c_str());
  std::fflush(options_.boxOut);
  if (flags & MB_ICONERROR) ++errorBoxes_;
  if ((flags & 0x0F) == MB_YESNO) {
    bool yes = false;
    if (!options_.answers.empty()) {
      yes = options_.answers.front();
      options_.answers.pop_front();
    }
    return yes ? IDYES : IDNO;
  }
  return IDOK;
}

IPresenter& VirtualHost::Presenter() { return *presenter_; }

// MixUntil holds audioLock_ for its whole run, so opening or closing a source never lands in the
// middle of a mix.
bool VirtualHost::OpenAudio(IAudioSource* source) {
  std::lock_guard g(audioLock_);
  audio_ = source;
  return true;
}

void VirtualHost::CloseAudio() {
  std::lock_guard g(audioLock_);
  audio_ = nullptr;
}

// Help files are logged and recorded for HelpFilesOpened instead of being opened.
void VirtualHost::OpenHelpFile(const std::string& path) {
  std::lock_guard g(boxLock_);
  std::fprintf(stderr, "help file: %s\n", path.c_str());
  helpFiles_.push_back(path);
}

void VirtualHost::SetClipboardText(const std::string& text) {
  std::lock_guard g(boxLock_);
  clipboard_ = text;
}

std::string VirtualHost::ClipboardText() {
  std::lock_guard g(boxLock_);
  return clipboard_;
}

std::vector<std::string> VirtualHost::HelpFilesOpened() {
  std::lock_guard g(boxLock_);
  return helpFiles_;
}

}  // namespace velka::platform
