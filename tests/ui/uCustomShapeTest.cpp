/*
 * Tests for TShape, a checkable tab drawn with a brush and a pen. Checking one tab unchecks the
 * other tabs of the same parent, and only the checked tab is filled dark grey. A tab centres its
 * icon with the caption under it, emits Clicked on any mouse press, and writes the caption in the
 * parent's palette text colour. TTabs builds a parent with a row of tabs, and Bounds finds where a
 * colour landed in a grabbed picture of one.
 */
#include "ui/uCustomShape.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <memory>
#include <vector>

#include "ImageFixtures.h"

namespace {
// NormalColor is the brush every TTabs tab is made with; DarkGrey is the fill the checked tab
// shows and what HoverColor reports.
const QColor NormalColor(0xF0, 0xF0, 0xF0);
const QColor DarkGrey(0x45, 0x45, 0x45);

// The tabs are Qt children of Parent and are deleted with it. Each is 64 by 56 at a 70-pixel step,
// leaving 6-pixel gaps, so the 400-wide parent has room for five.
struct TTabs {
  QWidget Parent;
  std::vector<TShape*> Tabs;
  explicit TTabs(int count) {
    Parent.resize(400, 100);
    for (int i = 0; i < count; ++i) {
      auto* tab = new TShape(&Parent, QBrush(NormalColor), QPen(Qt::gray));
      tab->setGeometry(i * 70, 0, 64, 56);
      Tabs.push_back(tab);
    }
  }
};

// The smallest rectangle holding every pixel of the colour.
QRect Bounds(const QImage& image, QRgb color) {
  // An empty QRect united with a 1-by-1 rectangle becomes that rectangle, so the bounds grow from
  // the first match and stay empty if the colour never appears; the mask compares only the RGB
  // bits and ignores alpha.
  QRect bounds;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (color & 0xFFFFFF)) bounds |= QRect(x, y, 1, 1);
  return bounds;
}
}  // namespace

TEST(Shape, CheckingOneTabUnchecksTheOthersOfItsParent) {
  TTabs tabs(3);
  // A second parent whose tab is checked beforehand; its tab must stay checked whatever happens in
  // the first group.
  TTabs elsewhere(1);
  elsewhere.Tabs[0]->SetChecked(true);
  for (int checked = 0; checked < 3; ++checked) {
    tabs.Tabs[checked]->SetChecked(true);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(tabs.Tabs[i]->Checked(), i == checked) << checked;
    EXPECT_TRUE(elsewhere.Tabs[0]->Checked());  // another parent's tabs are another group
  }
  // Unchecking the checked tab leaves none checked, and no other tab takes its place.
  tabs.Tabs[2]->SetChecked(false);
  for (TShape* tab : tabs.Tabs) EXPECT_FALSE(tab->Checked());
}

TEST(Shape, OnlyTheCheckedTabIsDarkGrey) {
  TTabs tabs(3);
  tabs.Tabs[1]->SetChecked(true);
  for (int i = 0; i < 3; ++i) {
    const QImage image = tabs.Tabs[i]->grab().toImage();
    // (10, 10) lies inside the fill, clear of the gray outline that covers the corner pixels
    // checked below.
    EXPECT_EQ(image.pixelColor(10, 10), i == 1 ? DarkGrey : NormalColor) << i;
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::gray)) << i;  // the outline
    EXPECT_EQ(image.pixelColor(63, 55), QColor(Qt::gray)) << i;
  }
  EXPECT_EQ(tabs.Tabs[0]->NormalColor(), NormalColor);
  EXPECT_EQ(tabs.Tabs[0]->HoverColor(), DarkGrey);
}

TEST(Shape, DrawsItsIconInTheMiddleAndTheCaptionUnderIt) {
  TTabs tabs(1);
  TShape& tab = *tabs.Tabs[0];
  const QImage icon = SolidImage(16, 16, Qt::red);
  // FImage points at the image and the tab draws it when grabbed.
  tab.FImage = &icon;
  // Without a caption the icon is in the middle: ((64 - 16) / 2, (56 - 16) / 2).
  EXPECT_EQ(Bounds(tab.grab().toImage(), qRgb(255, 0, 0)), QRect(24, 20, 16, 16));

  tab.FCaption = "General";
  QFont font = tabs.Parent.font();
  font.setPixelSize(10);
  tabs.Parent.setFont(font);
  const QFontMetrics metrics(font);
  const QImage image = tab.grab().toImage();
  // With a caption the icon moves up by half a line height to make room: if the line were 12
  // pixels high, the icon's top would be 20 - 6 = 14.
  const int iconTop = 20 - metrics.height() / 2;
  EXPECT_EQ(Bounds(image, qRgb(255, 0, 0)), QRect(24, iconTop, 16, 16));
  // The caption's ink lies below the icon, centred.
  QRect ink;
  // The scan runs from the icon's bottom down to row 54 over columns 1 to 62, skipping the
  // outline; any pixel not in the fill colour counts as caption ink.
  for (int y = iconTop + 16; y < 55; ++y)
    for (int x = 1; x < 63; ++x)
      if (image.pixelColor(x, y) != NormalColor) ink |= QRect(x, y, 1, 1);
  ASSERT_FALSE(ink.isEmpty());
  // At least 2 pixels of fill must separate the icon from the caption's ink.
  EXPECT_GE(ink.top(), iconTop + 16 + 2);
  // QRect::center() rounds down to a whole pixel, so 0.5 is added to get the middle of the ink's
  // span, which must lie within 2.5 of the tab's middle at 32.
  EXPECT_NEAR(ink.center().x() + 0.5, 32, 2.5);
}

TEST(Shape, AnyButtonPressIsAClick) {
  TTabs tabs(1);
  QSignalSpy clicked(tabs.Tabs[0], &TShape::Clicked);
  QTest::mousePress(tabs.Tabs[0], Qt::LeftButton);
  QTest::mouseRelease(tabs.Tabs[0], Qt::LeftButton);
  QTest::mousePress(tabs.Tabs[0], Qt::RightButton);
  // Two presses count as two clicks, and the release between them adds none.
  EXPECT_EQ(clicked.count(), 2);
}

TEST(Shape, WritesItsCaptionInTheParentsFontColour) {
  TTabs tabs(1);
  QPalette palette = tabs.Parent.palette();
  palette.setColor(QPalette::WindowText, Qt::white);
  tabs.Parent.setPalette(palette);
  // Declared after tabs, this tab is destroyed first and takes itself off the parent, so the
  // parent never deletes it a second time.
  TShape tab(&tabs.Parent, QBrush(Qt::black), QPen(Qt::black));
  tab.setGeometry(0, 0, 72, 65);
  const QImage icon = SolidImage(32, 32, Qt::red);
  tab.FImage = &icon;
  tab.FCaption = "Account";
  const QImage image = tab.grab().toImage();
  // On the black tab the caption is light grey to white, never the red of the icon.
  int light = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 1; x < 71; ++x) {
      const QColor c = image.pixelColor(x, y);
      // Only grey pixels brighter than 128 with equal channels count, which takes in antialiased
      // white text on black but never the red icon; columns 0 and 71 are skipped as outline.
      if (c.red() > 128 && c.red() == c.green() && c.green() == c.blue()) ++light;
    }
  EXPECT_GT(light, 30);
}
