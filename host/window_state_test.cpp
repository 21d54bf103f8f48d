/*
 * Checks the round trip of the window-state file, that damaged files of several kinds load as
 * empty, and the size and position rules of fitToScreen.
 */
#include "host/window_state.h"

#include <gtest/gtest.h>

#include "core/base/atomic_file.h"
#include "core/base/test_dir.h"

namespace orlavin::host {
namespace {

TEST(WindowState, RoundTripsEveryField) {
  TestDir dir;
  auto file = dir.path() / "cfg" / kWindowStateFileName;
  // The cfg directory does not exist yet, so loading finds nothing, and the save below must create
  // the file there.
  EXPECT_TRUE(loadWindowStates(file).empty());  // first run
  // Every field except visible differs from its default, so a field lost in saving or loading
  // fails the comparison.
  WindowState main{1280, 820, 40, 60, true, true, false, true};
  ASSERT_TRUE(saveWindowStates(file, {{"main", main}}).ok());
  auto loaded = loadWindowStates(file);
  ASSERT_EQ(loaded.count("main"), 1u);
  EXPECT_EQ(loaded["main"], main);
}

TEST(WindowState, DamagedFilesOpenAtDefaults) {
  TestDir dir;
  auto file = dir.path() / kWindowStateFileName;
  // A syntax error, an array, a zero width and a value that is not an object each give an empty
  // map.
  for (const char* text : {"{", "[]", R"({"main": {"width": 0, "height": 700}})", R"({"main": "big"})"}) {
    ASSERT_TRUE(writeFileAtomically(file, text).ok());
    EXPECT_TRUE(loadWindowStates(file).empty()) << text;
  }
}

TEST(WindowState, FitToScreenKeepsMinimumAndReachablePosition) {
  bool keep = false;
  auto s = fitToScreen({800, 500, 10, 10}, 1000, 700, ScreenArea{1920, 1080}, &keep);
  EXPECT_EQ(s.width, 1000);
  EXPECT_EQ(s.height, 700);
  EXPECT_TRUE(keep);
  fitToScreen({1200, 800, 5000, 3000}, 1000, 700, ScreenArea{1920, 1080}, &keep);
  EXPECT_FALSE(keep);  // left on a monitor that is gone: centre instead
  fitToScreen({1200, 800, -1150, 20}, 1000, 700, ScreenArea{1920, 1080}, &keep);
  // x + width = −1150 + 1200 = 50, under the 100 pixels that must stay reachable.
  EXPECT_FALSE(keep);  // only 50 px would show
  fitToScreen({1200, 800, -1000, 20}, 1000, 700, ScreenArea{1920, 1080}, &keep);
  EXPECT_TRUE(keep);
}

}  // namespace
}  // namespace orlavin::host
