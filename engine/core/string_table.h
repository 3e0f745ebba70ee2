#pragma once
// The program's string table, converted once to CP932 (the engine's encoding).
#include <map>
#include <string>

#include "engine/core/profile.h"

namespace velka {

class StringTable {
 public:
  explicit StringTable(const Profile& profile);
  // CP932 text of `id`, or an empty string when the table has no such entry.
  const std::string& Get(int id) const;
  // Get(id) with its one "%s" replaced by `arg` (CP932); other text unchanged.
  std::string Format(int id, std::string_view arg) const;

 private:
  std::map<int, std::string> texts_;
};

}  // namespace velka
