/*
 * Runs the shared program entry with the VelkaSys profile and returns its exit code.
 */
#include "engine/shell/program_main.h"

int main(int argc, char** argv) { return velka::ProgramMain(velka::VelkaSysProfile(), argc, argv); }
