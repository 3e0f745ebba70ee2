/*
 * Builds the log notes for start-up failures in text lists and START.SNR. Each note first checks
 * whether any archive is present at all. If none is, every failure is reported as the program
 * having been started in the wrong folder.
 */
#include "engine/shell/startup_notes.h"

#include <filesystem>

#include "engine/engine.h"
#include "engine/files/text_list.h"

namespace velka {
namespace {

// Whether any of the six archives lies in the base directory, as a file or a folder.
bool AnyArchive(const Engine& e) {
  // The error_code overload keeps exists() from throwing. A path that cannot be checked counts as
  // absent.
  std::error_code ec;
  for (int id = 0; id < kArchiveCount; ++id)
    if (std::filesystem::exists(e.baseDir + ArchiveName(id), ec)) return true;
  return false;
}

std::string NoGameNote(const Engine& e) {
  return "the folder " + e.baseDir +
         " holds no game: none of the archives SNR, GRP, BGM, VOICE, SE and DATA is there, as a file or "
         "as a folder of loose files. The program plays the game in the current directory: start it "
         "in the game's folder";
}

}  // namespace

std::string TextListFailureNote(const Engine& e, const std::string& file, int result) {
  if (!AnyArchive(e)) return NoGameNote(e);
  const std::string why =
      "velka2 reads the name list NAMELIST.TXT and the item list ITEMLIST.TXT from the DATA archive at "
      "start (the $C and $I message tags and str.name use them) and does not start without both, even "
      "when the game uses neither; each is Shift-JIS text with one entry a line, and an empty file will do";
  // Only kOpenFailed means the member is missing. Any other nonzero result means it was found but
  // cut short.
  if (result == CTextList::kOpenFailed) return "DATA has no " + file + ": " + why;
  return file + " in DATA could not be read whole (load result " + std::to_string(result) + "): " + why;
}

std::string StartScriptFailureNote(const Engine& e, int result) {
  if (!AnyArchive(e)) return NoGameNote(e);
  // Result 1 means no START.SNR. The other results are spelled out inside the message itself.
  if (result == 1)
    return "the SNR archive has no START.SNR, the script every game starts with (velka asm START.vsc -o "
           "START.SNR, then pack it into SNR)";
  return "START.SNR in SNR is cut short (loader result " + std::to_string(result) +
         ": 2 the 16-byte header, 4 the label table, 6 the code is shorter than the header says)";
}

}  // namespace velka
