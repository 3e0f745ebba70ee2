/*
 * Serializes the system settings as consecutive 32-bit values, zero-padded to kSettingsBytes, and
 * restores them from such a block or from their defaults.
 */
#include "engine/core/byte_io.h"
#include "engine/engine.h"
#include "engine/save/blocks.h"
#include "engine/save/container.h"
#include "engine/script/settings_commands.h"

namespace velka {

std::vector<uint8_t> MakeSettingsBlock(Engine& e) {
  std::vector<uint8_t> out;
  ByteWriter w(out);
  for (int k = 0; k < kSystemSettingCount; ++k) w.I32(GetSystemSetting(e, k));
  w.Zeros(kSettingsBytes - out.size());
  return out;
}

void ApplySettingsBlock(Engine& e, std::span<const uint8_t> block) {
  ByteReader r(block);
  for (int k = 0; k < kSystemSettingCount; ++k) {
    const int32_t v = r.I32();
    // A short block stops applying at its first incomplete value and leaves the later settings as
    // they were.
    if (r.ok()) SetSystemSetting(e, k, v);
  }
}

void ApplyDefaultSettings(Engine& e) {
  for (int k = 0; k < kSystemSettingCount; ++k) SetSystemSetting(e, k, DefaultSystemSetting(k));
}

}  // namespace velka
