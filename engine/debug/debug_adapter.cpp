#include "engine/debug/debug_adapter.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/debug/dap_framing.h"
#include "engine/debug/dap_session.h"
#include "engine/shell/program_main.h"

namespace velka {

int RunDebugAdapter(const Profile& profile) {
  // The protocol keeps the real standard output; everything else the program
  // writes there (message boxes of the headless runner, the text hook) goes
  // to standard error, where it cannot break a frame.
  std::fflush(stdout);
  const int protocolOut = ::dup(STDOUT_FILENO);
  if (protocolOut < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
    std::fprintf(stderr, "%s: cannot set up the protocol's output\n", profile.name);
    return 1;
  }
  // A client that has gone away ends the session at its end of input, not with a signal.
  std::signal(SIGPIPE, SIG_IGN);

  DapWriter writer(protocolOut);
  DapSession session(writer);
  std::thread reader([&session] {
    DapReader in(STDIN_FILENO);
    std::string body, error;
    while (!session.Over()) {
      DapReader::Result r = in.Next(body, error);
      if (r == DapReader::Result::kEnd) break;
      if (r == DapReader::Result::kBad)
        session.BadFrame(error);
      else
        session.Handle(body);
    }
    session.InputEnded();
  });

  LaunchConfig config;
  int status = 0;
  if (session.WaitForLaunch(config)) {
    std::error_code ec;
    std::filesystem::current_path(config.game, ec);
    std::vector<std::string> args{profile.name};
    if (config.headless) args.push_back("--headless");
    args.insert(args.end(), config.args.begin(), config.args.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    status = ec ? 66
                : ProgramMain(profile, static_cast<int>(args.size()), argv.data(),
                              [&session](Engine& e) { session.Attach(e); });
    session.GameEnded(status);
  }
  reader.join();
  ::close(protocolOut);
  return status;
}

}  // namespace velka
