/*
 * Launches built game programs as child processes and collects what they print. RunHeadless puts
 * --headless before the arguments and finds the program under the build directory. RunProgram then
 * forks, sends the child's standard output and error to files in a TempDir, waits, and reads the
 * files back. Boxes splits captured output at each "---" line; text after the last separator is
 * dropped.
 */
#include "tests/support/headless.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace velka::test {

namespace fs = std::filesystem;

fs::path ProgramPath(const std::string& name) { return fs::path(VELKA_BINARY_DIR) / name; }

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

RunResult RunProgram(const fs::path& exe, const fs::path& dir, const std::vector<std::string>& args) {
  TempDir capture;
  fs::path outPath = capture.path() / "stdout", errPath = capture.path() / "stderr";
  std::vector<std::string> argv = {exe.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  // cargv points into the strings held by argv, so argv must outlive execv; the final nullptr ends
  // the list as execv requires.
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int in = open("/dev/null", O_RDONLY);
    // 126 reports that the child could not open its streams or enter the game folder; 127 below
    // reports that execv itself failed.
    if (out < 0 || err < 0 || in < 0 || chdir(dir.c_str()) != 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    execv(cargv[0], cargv.data());
    _exit(127);
  }
  RunResult r;
  int status = 0;
  if (pid > 0 && waitpid(pid, &status, 0) == pid)
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadAll(outPath);
  r.err = ReadAll(errPath);
  return r;
}

RunResult RunHeadless(const std::string& program, const fs::path& gameDir,
                      const std::vector<std::string>& args) {
  std::vector<std::string> all = {"--headless"};
  all.insert(all.end(), args.begin(), args.end());
  return RunProgram(ProgramPath(program), gameDir, all);
}

TempDir::TempDir() {
  static std::atomic<int> counter{0};
  const char* base = std::getenv("TMPDIR");
  // The process id plus a counter shared by all TempDirs in the process keeps folders apart across
  // parallel test processes and within one; a leftover folder of the same name is wiped first.
  path_ = fs::path(base && *base ? base : "/tmp") /
          ("velka-test-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
  fs::remove_all(path_);
  fs::create_directories(path_);
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

std::vector<std::string> Boxes(const std::string& out) {
  std::vector<std::string> boxes;
  std::string current;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    if (line == "---") {
      boxes.push_back(current);
      current.clear();
    } else {
      if (!current.empty()) current += '\n';
      current += line;
    }
  }
  return boxes;
}

}  // namespace velka::test
