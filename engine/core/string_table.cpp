#include "engine/core/string_table.h"

#include "engine/core/sjis.h"

namespace velka {

StringTable::StringTable(const Profile& profile) {
  for (const StringEntry& e : profile.strings) texts_[e.id] = Utf8ToCp932(e.utf8);
}

const std::string& StringTable::Get(int id) const {
  static const std::string empty;
  auto it = texts_.find(id);
  return it == texts_.end() ? empty : it->second;
}

std::string StringTable::Format(int id, std::string_view arg) const {
  // Texts are our own; only "%s" is ever used, so substitute it literally rather
  // than handing data to a printf format.
  std::string s = Get(id);
  size_t p = s.find("%s");
  if (p != std::string::npos) s.replace(p, 2, arg);
  return s;
}

}  // namespace velka
