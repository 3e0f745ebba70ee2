#pragma once
// The toolkit's subcommands. Each takes its own argc/argv (argv[0] is the
// subcommand's name) and returns the process exit status.

int CmdGgp(int argc, char** argv);       // velka ggp encode|decode
int CmdGan(int argc, char** argv);       // velka gan encode|decode
int CmdAsm(int argc, char** argv);       // velka asm SRC -o OUT.SNR
int CmdDisasm(int argc, char** argv);    // velka disasm FILE.SNR
int CmdCommands(int argc, char** argv);  // velka commands [NAME|filters]
int CmdPack(int argc, char** argv);      // velka pack -o ARCHIVE INPUT...
int CmdList(int argc, char** argv);      // velka list ARCHIVE
int CmdUnpack(int argc, char** argv);    // velka unpack ARCHIVE [MEMBER...]
int CmdEncipher(int argc, char** argv);  // velka encipher INPUT -o OUTPUT
int CmdDecipher(int argc, char** argv);  // velka decipher INPUT -o OUTPUT
int CmdZmz(int argc, char** argv);       // velka zmz totext|fromtext|plan
int CmdSave(int argc, char** argv);      // velka save dump|check FILE
int CmdCheck(int argc, char** argv);     // velka check [GAMEDIR]
int CmdText(int argc, char** argv);      // velka text extract|apply
