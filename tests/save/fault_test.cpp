// Crash safety: every save operation, with its n-th write, flush or rename
// failing for every n, reports 30010 and leaves the container byte-identical
// to before, or, when the failure came after the rename, whole and new.
#include <gtest/gtest.h>

#include <functional>

#include "engine/engine.h"
#include "tests/save/save_rig.h"

namespace velka::test {
namespace {

struct Operation {
  const char* what;
  std::function<void(Engine&)> prepare;  // changes the game before the save
  std::function<SaveError(CSaveState&)> run;
};

TEST(SaveFaults, EveryFailedStepLeavesTheOldContainerWhole) {
  const Operation ops[] = {
      {"append into an empty slot", [](Engine&) {}, [](CSaveState& s) { return s.WriteSlot(2); }},
      {"overwrite in place", [](Engine&) {}, [](CSaveState& s) { return s.WriteSlot(0); }},
      {"rewrite for a larger snapshot", [](Engine& e) { e.script.ints.Resize(64); },
       [](CSaveState& s) { return s.WriteSlot(0); }},
      {"settings", [](Engine&) {}, [](CSaveState& s) { return s.WriteSettings(); }},
      {"persistent block", [](Engine&) {}, [](CSaveState& s) { return s.WritePersistent(0, 3, 0, 2); }},
      {"read-text block", [](Engine& e) { e.messageDisplay.SetReadRows(2); },
       [](CSaveState& s) { return s.WriteReadText(); }},
  };
  for (const Profile* p : {&Velka2Profile(), &VelkaSysProfile()}) {
    for (const Operation& op : ops) {
      SCOPED_TRACE(std::string(p->name) + ": " + op.what);
      int failures = 0;
      for (int n = 1;; ++n) {
        SaveRig rig(*p);
        MemoryFileSystem fs;
        rig.save().fs = &fs;
        rig.e().script.ints.Resize(4);
        ASSERT_FALSE(rig.save().DeclareContainer("GAME", 3));
        ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));
        ASSERT_FALSE(rig.save().WriteSlot(0));
        ASSERT_FALSE(rig.save().WriteSlot(1));
        const std::string path = rig.save().Path();
        const std::vector<uint8_t> before = fs.files[path];
        op.prepare(rig.e());
        ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));

        fs.operations = 0;
        fs.failAt = n;
        const SaveError err = op.run(rig.save());
        if (fs.operations < n) {  // the save ran through without reaching operation n
          EXPECT_FALSE(err);
          EXPECT_NE(fs.files[path], before);
          break;
        }
        ++failures;
        EXPECT_EQ(err.textId, 30010) << "operation " << n;
        EXPECT_EQ(err.code >> 16, 0x010Au);
        EXPECT_EQ(fs.files[path], before) << "operation " << n;
        EXPECT_EQ(fs.files.size(), 1u) << "a temporary file was left behind";
      }
      EXPECT_EQ(failures, 3);  // the write, the flush and the rename
    }
  }
}

}  // namespace
}  // namespace velka::test
