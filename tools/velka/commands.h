#pragma once
// The toolkit's subcommands. Each takes its own argc/argv (argv[0] is the
// subcommand's name) and returns the process exit status.

int CmdGgp(int argc, char** argv);  // velka ggp encode|decode
