// The headless runner's input timeline: key names in any case, with the
// common aliases, and clear errors for the rest.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/messages.h"
#include "platform/virtual/virtual_host.h"

namespace velka::platform {
namespace {

// Each name goes to ParseKeyName, and -1 marks a refused one. A letter gives its upper-case ASCII
// code in either case, and a single digit gives its character code. F1 to F12 count up from
// vk::kF1, so "F12" is vk::kF1 + 11. A longer number such as "13" is taken as the code itself, but
// only up to 255.
TEST(InputTimeline, KeyNamesInAnyCaseWithTheCommonAliases) {
  struct Case {
    const char* name;
    int code;
  } cases[] = {
      {"Return", vk::kReturn},
      {"enter", vk::kReturn},
      {"ENTER", vk::kReturn},
      {"Escape", vk::kEscape},
      {"esc", vk::kEscape},
      {"Space", vk::kSpace},
      {"space", vk::kSpace},
      {"SPACE", vk::kSpace},
      {"Tab", vk::kTab},
      {"tab", vk::kTab},
      {"Control", vk::kControl},
      {"ctrl", vk::kControl},
      {"shift", vk::kShift},
      {"up", vk::kUp},
      {"LEFT", vk::kLeft},
      {"a", 'A'},
      {"Z", 'Z'},
      {"7", '7'},
      {"f1", vk::kF1},
      {"F12", vk::kF1 + 11},
      {"13", 13},
      {"255", 255},
      {"F13", -1},
      {"256", -1},
      {"Nope", -1},
      {"", -1},
  };
  // The name is printed in quotes so that a failing case can be told apart, the empty one
  // included.
  for (const Case& c : cases) EXPECT_EQ(ParseKeyName(c.name), c.code) << '"' << c.name << '"';
}

TEST(InputTimeline, LinesTakeTheAliasesAndNameTheBadLine) {
  std::vector<InputEvent> events;
  std::string error;
  // Whole-line comments and trailing "#" remarks are dropped, and key names take the same aliases
  // as ParseKeyName. The events come back in time order, so the 100 ms keydown comes first
  // although it is written second.
  ASSERT_TRUE(ParseInputTimeline("# a comment\n200 key enter\n100 keydown SPACE  # held\n300 keyup space\n",
                                 events, error))
      << error;
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].ms, 100u);  // in time order
  EXPECT_EQ(events[0].kind, InputEvent::Kind::KeyDown);
  EXPECT_EQ(events[0].a, vk::kSpace);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::Key);
  EXPECT_EQ(events[1].a, vk::kReturn);

  events.clear();
  // Lines are counted from 1, and the message quotes the bad key name as written.
  EXPECT_FALSE(ParseInputTimeline("100 key Tab\n200 key Nope\n", events, error));
  EXPECT_EQ(error, "line 2: unknown key \"Nope\"");
}

}  // namespace
}  // namespace velka::platform
