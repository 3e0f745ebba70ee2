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

// What the engine does differently for each title, as named facts.
struct ProgramFacts {
  int commandGroups;             // groups 0x00 to commandGroups - 1 exist
  bool runOn;                    // command 0010: a step may run many instructions
  bool waitTimerFloorsAtZero;    // the wait timer stops at 0 (else it goes negative)
  bool movieWait;                // wait state 6 (a movie holds the script)
  bool textLists;                // NAMELIST.TXT and ITEMLIST.TXT load at start
  bool seedsRandomOnGameThread;  // the game thread seeds the random numbers (else start-up)
  bool imageCellTables;          // images carry cell tables
  bool blitNamesMissingLayer;    // 0103 reports a missing layer with r = 1 (else as a missing image)
  bool mazeWallPreCheck;         // a step looks at the wall when it starts (else only at 166 ms)
  int mazeBumpChannel;           // effect channel of the bump sound (the door sound is channel 0)
  bool mapReveal;                // the maze map reveal and its visited bits exist
  bool controlParts;             // controls have 24 decoration parts and the panel paints in four
                                 // passes (else one hover decoration and one pass)
  bool messageTags;              // message runs know "$n" and the "$" tags; full-width A-F
  bool messageLastText;          // the display keeps the last finished message for saves
  bool readTableBits;            // read table: 1024 bits per row, 0908 fails beyond (else one byte per row)
  bool slotMapAndAnimation;      // a saved slot holds the visited-map and animation records (ten, else eight)
};

inline constexpr ProgramFacts kVelka2Facts{
    .commandGroups = 0x10,
    .runOn = true,
    .waitTimerFloorsAtZero = true,
    .movieWait = true,
    .textLists = true,
    .seedsRandomOnGameThread = true,
    .imageCellTables = true,
    .blitNamesMissingLayer = true,
    .mazeWallPreCheck = true,
    .mazeBumpChannel = 1,
    .mapReveal = true,
    .controlParts = true,
    .messageTags = true,
    .messageLastText = true,
    .readTableBits = true,
    .slotMapAndAnimation = true,
};
inline constexpr ProgramFacts kVelkaSysFacts{
    .commandGroups = 0x0C,
    .runOn = false,
    .waitTimerFloorsAtZero = false,
    .movieWait = false,
    .textLists = false,
    .seedsRandomOnGameThread = false,
    .imageCellTables = false,
    .blitNamesMissingLayer = false,
    .mazeWallPreCheck = false,
    .mazeBumpChannel = 0,
    .mapReveal = false,
    .controlParts = false,
    .messageTags = false,
    .messageLastText = false,
    .readTableBits = false,
    .slotMapAndAnimation = false,
};

struct Profile {
  Program program;
  const char* name;                      // "velka2" or "velkasys", for logs and lock names
  std::span<const StringEntry> strings;  // the program's string table
  std::span<const uint8_t> cipherKey;    // built-in key of enciphered archives
  const ProgramFacts& facts;             // what differs between the titles

  bool IsVelka2() const { return program == Program::Velka2; }
  bool IsVelkaSys() const { return program == Program::VelkaSys; }
};

// Defined by the profile libraries of the two programs.
const Profile& Velka2Profile();
const Profile& VelkaSysProfile();

}  // namespace velka
