/*
 * Checks a caption that one thread sets and another collects, where a new text or markChanged
 * makes the next takeIfChanged succeed once.
 */
#include "gui_nodes/QVSharedCaption.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

TEST(QVSharedCaptionTest, EachNewTextIsTakenOnce) {
  QVSharedCaption caption;
  QVString taken;
  EXPECT_FALSE(caption.takeIfChanged(taken));
  EXPECT_TRUE(caption.set("Deck A"));
  EXPECT_FALSE(caption.set("Deck A")) << "an equal text is no change";
  EXPECT_TRUE(caption.takeIfChanged(taken));
  EXPECT_EQ(taken, QVString("Deck A"));
  EXPECT_FALSE(caption.takeIfChanged(taken));
  EXPECT_TRUE(caption.set("deck a")) << "case counts";
  caption.markChanged();
  EXPECT_TRUE(caption.takeIfChanged(taken));
  EXPECT_EQ(taken, QVString("deck a"));
  caption.markChanged();
  EXPECT_TRUE(caption.takeIfChanged(taken)) << "a redraw asked for with the same text";
}

// A setter on one thread and the frames on another: the frames end up with the last text.
TEST(QVSharedCaptionTest, FramesEndWithTheLastTextSetFromAnotherThread) {
  QVSharedCaption caption;
  std::atomic<bool> done{false};
  std::thread setter([&] {
    for (int i = 0; i < 2000; ++i) caption.set(QVString(("title " + std::to_string(i)).c_str()));
    done = true;
  });
  QVString shown;
  while (!done) caption.takeIfChanged(shown);
  setter.join();
  // The setter may store its last text after the loop's final take but before the loop sees done,
  // so one more take is needed. If the loop already had that text, shown simply keeps it.
  caption.takeIfChanged(shown);
  EXPECT_EQ(shown, QVString("title 1999"));
  EXPECT_EQ(caption.get(), QVString("title 1999"));
}

}  // namespace
