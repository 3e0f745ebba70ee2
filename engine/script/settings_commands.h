#pragma once
// The system settings the scenario reads and writes by number (commands 0409
// and 040A) and the save container's settings block stores:
//   0 animation time scale, 1 skip read only, 2 skip through choices,
//   3 auto speed, 4 typing delay, 5 music muted, 6 music volume,
//   7 effects muted, 8 effects volume, 9 voice muted, 10 voice volume,
//   11 to 36 the voice switches of the letters 'A' to 'Z', 37 word wrap
//   (half-width text breaks at spaces; 0 by default, so games that never set
//   it show their text as they always did).
#include <cstdint>

namespace velka {

class Engine;

constexpr int kWordWrap = 37;
constexpr int kSystemSettingCount = 38;

// The setting as 0409 reads it (0 for any other id).
int32_t GetSystemSetting(Engine& e, int id);
// Writes the setting as 040A does: yes/no settings take value != 0, volumes
// are limited to 0 to 255; any other id is ignored.
void SetSystemSetting(Engine& e, int id, int32_t value);
// The value a setting takes when no settings are stored.
int32_t DefaultSystemSetting(int id);

}  // namespace velka
