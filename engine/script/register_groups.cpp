// Installs the handlers of every command group the program has.
#include "engine/core/profile.h"
#include "engine/script/command.h"

namespace velka {

// Declarations only; RegisterAllGroups below calls each one once with the same handler table and
// profile.
void RegisterGroup00(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup01(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup02(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup03(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup04(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup0B(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup0F(CommandHandlers& handlers, const Profile& profile);
void RegisterFontCommand(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup05(CommandHandlers& handlers, const Profile& profile);
void RegisterGroup06(CommandHandlers& handlers, const Profile& profile);
void RegisterSettingsCommands(CommandHandlers& handlers, const Profile& profile);

// The groups are installed in the listed order, which is not opcode order: 0B and 0F, then the
// font command, come before 05 and 06, and the settings commands come last.
void RegisterAllGroups(CommandHandlers& handlers, const Profile& profile) {
  RegisterGroup00(handlers, profile);
  RegisterGroup01(handlers, profile);
  RegisterGroup02(handlers, profile);
  RegisterGroup03(handlers, profile);
  RegisterGroup04(handlers, profile);
  RegisterGroup0B(handlers, profile);
  RegisterGroup0F(handlers, profile);
  RegisterFontCommand(handlers, profile);
  RegisterGroup05(handlers, profile);
  RegisterGroup06(handlers, profile);
  RegisterSettingsCommands(handlers, profile);
}

}  // namespace velka
