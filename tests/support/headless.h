#pragma once
// Runs a game program headless in a game folder, as a player would start it,
// and captures what it printed.
#include <filesystem>
#include <string>
#include <vector>

namespace velka::test {

struct RunResult {
  int exitCode = -1;
  std::string out;  // standard output: the message boxes, each followed by "---"
  std::string err;  // standard error: diagnostics
};

// Path of a built program ("velka2", "velkasys", "velka").
std::filesystem::path ProgramPath(const std::string& name);

// The whole file as bytes in a string (empty when it cannot be read).
std::string ReadAll(const std::filesystem::path& p);

// Runs `program --headless args...` with `gameDir` as the current directory.
RunResult RunHeadless(const std::string& program, const std::filesystem::path& gameDir,
                      const std::vector<std::string>& args = {});

// Runs any program with arguments in `dir`.
RunResult RunProgram(const std::filesystem::path& exe, const std::filesystem::path& dir,
                     const std::vector<std::string>& args);

// A fresh empty folder under the test's temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Message boxes printed by a headless run, in order (text without the "---").
std::vector<std::string> Boxes(const std::string& out);

}  // namespace velka::test
