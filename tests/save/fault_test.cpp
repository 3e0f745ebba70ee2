// Crash safety: every save operation, with its n-th write, flush, close,
// rename or folder sync failing for every n, reports 30010 and leaves the
// container byte-identical to before, or, when the failure came after the
// rename, whole and new.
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
      std::vector<uint8_t> before, saved;
      std::vector<std::vector<uint8_t>> afterFailure;  // the container after a failed operation n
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
        before = fs.files[path];
        op.prepare(rig.e());
        ASSERT_FALSE(rig.save().TakeSnapshot(-1, 0, 0));

        fs.operations = 0;
        fs.failAt = n;
        const SaveError err = op.run(rig.save());
        if (fs.operations < n) {  // the save ran through without reaching operation n
          EXPECT_FALSE(err);
          saved = fs.files[path];
          break;
        }
        EXPECT_EQ(err.textId, 30010) << "operation " << n;
        EXPECT_EQ(err.code >> 16, 0x010Au);
        EXPECT_EQ(fs.files.size(), 1u) << "a temporary file was left behind";
        afterFailure.push_back(fs.files[path]);
      }
      // The write, the flush, the close, the rename and the folder sync.
      ASSERT_EQ(afterFailure.size(), 5u);
      EXPECT_NE(saved, before);
      for (size_t n = 0; n < 4; ++n) EXPECT_EQ(afterFailure[n], before) << "operation " << n + 1;
      // A failed folder sync comes after the rename: the new container is whole.
      EXPECT_EQ(afterFailure[4], saved);
    }
  }
}

}  // namespace
}  // namespace velka::test
