#pragma once
// Start-up milestones, for measuring how long a program takes from its start
// to its first picture (bench/start_up.py). With VELKA_START_TRACE set in the
// environment, each milestone is written once to standard error as
//   velka: start: SECONDS WHAT
// where SECONDS is the wall clock (seconds since 1970, to the microsecond),
// so that whoever started the program can subtract the moment it did. Without
// the variable a mark costs a load and a branch.
namespace velka {

bool StartTraceOn();
// Writes `milestone` the first time it is marked (later marks of the same
// text are ignored). Safe from any thread.
void MarkStart(const char* milestone);

}  // namespace velka
