/*
 * Turns the command line into one of three runs: a debugging session, a headless game on the
 * virtual host, or a windowed game on the SDL host. Options are read left to right into local
 * settings. The save folder is then checked, and `setUp` hands every setting to the Engine before
 * CApp starts. Any usage problem prints one line to stderr and returns 64 before a host or engine
 * exists.
 */
#include "engine/shell/program_main.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/sjis.h"
#include "engine/core/start_trace.h"
#include "engine/debug/debug_adapter.h"
#include "engine/engine.h"
#include "engine/files/cipher_key.h"
#include "engine/shell/app.h"
#include "platform/real/sdl_host.h"
#include "platform/virtual/virtual_host.h"
#include "velka_version.h"

namespace velka {
namespace {

void PrintUsage(const Profile& profile) {
  std::printf(
      "usage: %s [/f|/w] [/16|/32]\n"
      "       %s --headless [--frame-ms N] [--max-ms N] [--input FILE] [--shot MS:FILE]...\n"
      "                     [--answer yes|no]... [--audio-out FILE.wav]\n"
      "       %s --debug-adapter\n"
      "       %s --help | --version\n"
      "Both forms take --key FILE: the key of enciphered archives, when the game\n"
      "uses its own instead of the built-in one; --background-audio: keep the\n"
      "sound playing while the program is in the background (else it goes silent);\n"
      "--text-hook[=clipboard]: write every finished message as a line of UTF-8\n"
      "to standard output (or put it on the clipboard), for players and translators;\n"
      "--save-dir DIR: keep the save data and screenshots in DIR (made when\n"
      "missing) instead of the game folder; and --word-wrap: break half-width\n"
      "text (translations) at spaces instead of inside words, in messages and\n"
      "text boxes (as setting 37 does when a game turns it on).\n"
      "Runs the game in the current directory. /f full screen, /w window, /16 and /32\n"
      "colour depth. In the window: Alt+Enter or F11 switches full screen on and off,\n"
      "F12 saves a screenshot into the folder \"screenshots\" beside the saves; a game\n"
      "controller plays too (A Return, B Escape and right click, the pad the arrow\n"
      "keys, the shoulders Control and Shift, the left stick the mouse cursor).\n"
      "--headless plays it on the virtual platform (no window, no sound\n"
      "device, deterministic time): exit status 0 when it ended without an error box,\n"
      "2 when it showed one, 3 when --max-ms was reached first.\n"
      "--debug-adapter speaks the Debug Adapter Protocol on standard input and\n"
      "output: a debugger client launches the game and debugs its scenario\n"
      "(see docs/debugging.md).\n",
      profile.name, profile.name, profile.name, profile.name);
}

bool ParseNumber(const char* s, uint32_t& out) {
  char* end = nullptr;
  // Base 10 only: "16" gives 16, but "16ms" fails because `end` stops at 'm', and "4294967296"
  // fails the 32-bit bound.
  unsigned long long v = std::strtoull(s, &end, 10);
  // `!*s` rejects an empty value, which strtoull would read as 0.
  if (!*s || *end || v > 0xFFFFFFFFull) return false;
  out = static_cast<uint32_t>(v);
  return true;
}

// Where finished messages go with --text-hook.
enum class TextHook { kNone, kStdout, kClipboard };

void InstallTextHook(Engine& engine, TextHook hook) {
  if (hook == TextHook::kNone) return;
  // The lambda keeps a reference to `engine`. It is stored in the engine's own message display, so
  // it cannot outlive the engine.
  engine.messageDisplay.onFinished = [&engine, hook](int32_t, const std::string& text) {
    std::string line = TextHookLine(text);
    // The clipboard gets each message with no line end, so every finished message replaces the one
    // before.
    if (hook == TextHook::kClipboard) {
      engine.host.SetClipboardText(line);
      return;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  };
}

int Usage(const Profile& profile, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", profile.name, why.c_str());
  return 64;
}

}  // namespace

std::string PrepareSaveDirectory(const std::string& option, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Without --save-dir the current directory is used as it is and is never created. A given folder
  // is made absolute against the current directory, so "saves" becomes "<cwd>/saves".
  fs::path dir = option.empty() ? fs::current_path(ec) : fs::absolute(option, ec);
  if (!ec && !option.empty()) fs::create_directories(dir, ec);
  // A path that exists as a plain file fails here with no `ec`, so the message then has no system
  // reason appended.
  if (ec || !fs::is_directory(dir)) {
    error = "cannot use \"" + option + "\" as the save folder" + (ec ? ": " + ec.message() : "");
    return {};
  }
  std::string path = dir.lexically_normal().string();
  // Callers join names straight onto the result, for example `saveDirectory + "screenshots"`, so
  // it must end in '/'.
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string TextHookLine(const std::string& cp932) {
  std::string line = Cp932ToUtf8(cp932);
  for (char& c : line)
    if (c == '\n') c = ' ';
  return line;
}

int ProgramMain(const Profile& profile, int argc, char** argv, const std::function<void(Engine&)>& attach) {
  MarkStart("main");
  // The adapter is chosen only when it is the sole argument. Next to any other option,
  // "--debug-adapter" falls through to the unknown-option error.
  if (argc == 2 && std::strcmp(argv[1], "--debug-adapter") == 0) return RunDebugAdapter(profile);
  bool headless = false;
  bool backgroundAudio = false;
  bool wordWrap = false;
  TextHook textHook = TextHook::kNone;
  platform::VirtualOptions options;
  std::string commandLine;
  std::vector<uint8_t> key;
  std::string saveDirOption;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument as this option's value and moves `i` past it, so a value that starts
    // with "--" is not read as an option. Returns null when the option comes last.
    auto value = [&](const char* name) -> const char* {
      if (i + 1 >= argc) return nullptr;
      (void)name;
      return argv[++i];
    };
    // Options act in order: --help or --version exits at once, but only if no earlier option has
    // already failed.
    if (a == "--help" || a == "-h") {
      PrintUsage(profile);
      return 0;
    } else if (a == "--version") {
      std::printf("%s %s\n", profile.name, VELKA_VERSION);
      return 0;
    } else if (a == "--save-dir") {
      const char* v = value("--save-dir");
      if (!v || !*v) return Usage(profile, "--save-dir takes a directory");
      saveDirOption = v;
    } else if (a == "--headless") {
      headless = true;
    } else if (a == "--text-hook" || a == "--text-hook=stdout") {
      textHook = TextHook::kStdout;
    } else if (a == "--text-hook=clipboard") {
      textHook = TextHook::kClipboard;
    } else if (a == "--background-audio") {
      backgroundAudio = true;
    } else if (a == "--word-wrap") {
      wordWrap = true;
    } else if (a == "--frame-ms" || a == "--max-ms") {
      const char* v = value(a.c_str());
      uint32_t n;
      if (!v || !ParseNumber(v, n)) return Usage(profile, a + " takes a number of milliseconds");
      (a == "--frame-ms" ? options.frameMs : options.maxMs) = n;
    } else if (a == "--input") {
      const char* v = value("--input");
      if (!v) return Usage(profile, "--input takes a file");
      std::ifstream in(v, std::ios::binary);
      if (!in) return Usage(profile, std::string("cannot read ") + v);
      std::stringstream text;
      text << in.rdbuf();
      std::string error;
      if (!platform::ParseInputTimeline(text.str(), options.input, error))
        return Usage(profile, std::string(v) + ": " + error);
    } else if (a == "--shot") {
      const char* v = value("--shot");
      const char* colon = v ? std::strchr(v, ':') : nullptr;
      uint32_t ms;
      // The split is at the first colon. "500:shot.png" gives 500 and "shot.png", "500:C:\a.png"
      // keeps "C:\a.png" as the file, and "500:" and ":x" are both rejected.
      if (!colon || colon[1] == 0 || !ParseNumber(std::string(v, colon).c_str(), ms))
        return Usage(profile, "--shot takes MS:FILE");
      // Repeated --shot and --answer options add to their lists in command-line order.
      options.shots.emplace_back(ms, std::string(colon + 1));
    } else if (a == "--answer") {
      const char* v = value("--answer");
      if (!v || (std::strcmp(v, "yes") != 0 && std::strcmp(v, "no") != 0))
        return Usage(profile, "--answer takes yes or no");
      options.answers.push_back(std::strcmp(v, "yes") == 0);
    } else if (a == "--audio-out") {
      const char* v = value("--audio-out");
      if (!v) return Usage(profile, "--audio-out takes a file");
      options.audioOut = v;
    } else if (a == "--key") {
      const char* v = value("--key");
      std::string error;
      if (!v) return Usage(profile, "--key takes a key file");
      if (!LoadCipherKeyFile(v, key, error)) return Usage(profile, error);
    } else if (a.rfind("--", 0) == 0) {
      return Usage(profile, "unknown option " + a + " (see --help)");
    } else {
      // Game switches keep their single-space-separated form.
      if (!commandLine.empty()) commandLine += ' ';
      commandLine += a;
    }
  }

  std::string error;
  // The folder is checked before either host is built, so a bad --save-dir also stops a headless
  // run.
  const std::string saveDirectory = PrepareSaveDirectory(saveDirOption, error);
  if (saveDirectory.empty()) return Usage(profile, error);
  auto setUp = [&](Engine& engine) {
    if (!key.empty()) engine.blockCache.SetCipherKey(key);
    engine.soundDevice.SetBackgroundAudio(backgroundAudio);
    engine.saveDirectory = saveDirectory;
    engine.messageSettings.wordWrapForced = wordWrap;
    InstallTextHook(engine, textHook);
    // `attach` runs last, so the debugger sees an engine that already has every command-line
    // setting.
    if (attach) attach(engine);
  };

  if (headless) {
    platform::VirtualHost host(std::move(options));
    int result;
    {
      Engine engine(profile, host);
      setUp(engine);
      CApp app(engine);
      result = app.WinMain(commandLine);
    }
    host.Finish();
    (void)result;
    // The game's own return value is not used. The exit status comes only from the host, and an
    // error box wins over a reached limit.
    if (host.ShowedErrorBox()) return 2;
    if (host.LimitReached()) return 3;
    return 0;
  }
  platform::SdlHost host;
  // The folder is set before the Engine is built on this host.
  host.SetScreenshotFolder(saveDirectory + "screenshots");
  Engine engine(profile, host);
  setUp(engine);
  CApp app(engine);
  return app.WinMain(commandLine);
}

}  // namespace velka
