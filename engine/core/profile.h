#pragma once
// The constant differences between the two titles. Each program defines one
// profile and hands it to the engine; tests can run the engine with either.
#include <cstdint>
#include <span>

namespace velka {

enum class Program { Velka2, VelkaSys };

struct StringEntry {
  int id;
  const char* utf8;  // the text as the string table stores it, written in UTF-8
};

struct Profile {
  Program program;
  const char* name;                        // "velka2" or "velkasys", for logs and lock names
  std::span<const StringEntry> strings;    // the program's string table
  std::span<const uint8_t> cipherKey;      // built-in key of enciphered archives

  bool IsVelka2() const { return program == Program::Velka2; }
  bool IsVelkaSys() const { return program == Program::VelkaSys; }
};

// Defined by the profile libraries of the two programs.
const Profile& Velka2Profile();
const Profile& VelkaSysProfile();

}  // namespace velka
