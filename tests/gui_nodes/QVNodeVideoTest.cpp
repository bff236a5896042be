/*
 * Checks that a video node draws the texture it was handed into its own rectangle, and that it
 * passes pointer events on to bound handlers. The draw calls are read from the picture itself, so
 * the skin's own drawing doesn't mix with them. The event case first runs without handlers, then
 * binds a recorder and compares the whole list of reports.
 */
#include "gui_nodes/QVNodeVideo.h"

#include <gtest/gtest.h>

#include <memory>

#include "gui_nodes/QVNodeManager.h"
#include "tests/gui_nodes/ControlHarness.h"

namespace {

TEST(QVNodeVideoTest, DrawsItsPictureOverItsRectangleOnlyWithASkinShown) {
  RecordedSkin skin;
  QVNodeManager manager;
  QVNodeVideo node{&manager, nullptr, 1.0f, 280, -1, -1};
  applySkin(node, {{"posx", "10"}, {"posy", "20"}, {"width", "160"}, {"height", "90"}});
  std::unique_ptr<QVTexture> picture(QVTexture::createTexture(1, 2.0f));
  picture->initDrawToTexture(640, 360, kPixelFormatBGRA);

  node.render(0.0);  // no picture yet
  node.setTexture(picture.get(), true);
  node.render(0.0);
  std::vector<DrawCall> const drawn = drawCalls(picture.get(), "drawRectInRect");
  ASSERT_EQ(drawn.size(), 1u);
  // Source in skin units (pixels over the texture's scale), alpha blending, flipped.
  EXPECT_EQ(drawn[0].v, (std::vector<double>{0, 0, 320, 180, 10, 20, 160, 90, 1, 1}));

  node.setTexture(picture.get(), false);
  node.render(0.0);
  EXPECT_EQ(drawCalls(picture.get(), "drawRectInRect").back().v.back(), 0);

  // Earlier draws are dropped so that the final check for an empty list covers just the two
  // renders that follow.
  forgetDrawCalls(picture.get());
  node.show(0, false);
  node.render(0.0);
  node.show(1, false);
  // mainTexture is static and shared by all nodes, so it is put back as soon as the frame without
  // a skin image is done.
  QVTexture* const skinPicture = QVDrawNode::mainTexture;
  QVDrawNode::mainTexture = nullptr;
  node.render(0.0);
  QVDrawNode::mainTexture = skinPicture;
  EXPECT_TRUE(drawCalls(picture.get(), "drawRectInRect").empty()) << "hidden, then no skin image";
}

TEST(QVNodeVideoTest, PointerEventsAreHandledWithOrWithoutHandlers) {
  QVNodeManager manager;
  QVNodeVideo node{&manager, nullptr, 1.0f, 279, 0, 7};
  struct Case {
    int code;
    int button;
    bool handled;
  };
  Case const cases[] = {{kNodeButtonDown, 0, true}, {kNodeButtonDown, 2, true}, {kNodeDoubleClick, 0, true},
                        {kNodeCursorEnters, 0, true}, {kNodeCursorMoves, 0, true}, {kNodeWheelVertical, 0, false},
                        {kNodeKey, 0, false}};
  for (Case const& c : cases) EXPECT_EQ(sendEvent(node, c.code, 1, 1, c.button), c.handled) << c.code;

  // The left slots are bound as well, so a right or middle press reported to the wrong slot would
  // appear in the list.
  SlotRecorder slots;
  slots.bindActions<QVPointerSlots::kLeftDown, QVPointerSlots::kLeftUp, QVPointerSlots::kRightDown, QVPointerSlots::kRightUp>(node);
  slots.bindMoves<QVPointerSlots::kMove>(node);
  sendEvent(node, kNodeButtonDown, 1, 1, 1);
  sendEvent(node, kNodeButtonUp, 1, 1, 1);
  sendEvent(node, kNodeButtonDown, 1, 1, 2);  // middle: nothing
  sendEvent(node, kNodeCursorMoves, 40.9f, 7.5f, 0);
  // The 7 in the button reports matches the node's last constructor argument, while the 7 in the
  // move report is y, 7.5 cut to a whole number just as 40.9 becomes 40.
  EXPECT_EQ(SlotRecorder::calls(),
            (std::vector<SlotCall>{{QVPointerSlots::kRightDown, {-1, 7, 0}}, {QVPointerSlots::kRightUp, {-1, 7, 0}}, {QVPointerSlots::kMove, {-1, 40, 7, 0}}}));
}

}  // namespace
