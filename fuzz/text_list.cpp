// Fuzzes the name and item list parser: any text gives at most kMaxEntries
// entries, each a zero-terminated string inside the loaded text, and entries
// outside 1..Count() read as "".
#include "engine/files/text_list.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velka::CTextList list;
  if (list.Parse(std::string_view(reinterpret_cast<const char*>(data), size)) != velka::CTextList::kOk)
    return 0;
  const int count = list.Count();
  if (count < 0 || count > velka::CTextList::kMaxEntries) std::abort();
  size_t total = 0;
  for (int i = 1; i <= count; ++i) total += std::strlen(list.Get(i));
  // The entries are cut from the text: together they cannot be longer.
  if (total > size) std::abort();
  if (*list.Get(0) != 0 || *list.Get(count + 1) != 0 || *list.Get(-1) != 0) std::abort();
  return 0;
}
