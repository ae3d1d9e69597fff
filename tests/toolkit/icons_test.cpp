/*
 * Parses SVG-style path data with ParseIcon and compares the resulting strokes point by point.
 * Straight lines are checked for exact points, while curves, which become many points, are checked
 * for their ends and for lying on the ideal path. Malformed data has to come back as an error.
 */
#include "toolkit/icons.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvane::toolkit {
namespace {

std::vector<Vec2> pointsOf(std::string_view data, size_t stroke = 0) {
  auto icon = ParseIcon(data);
  // The streamed text is evaluated only when the check fails, which matters because error() may be
  // read only when there is no icon.
  EXPECT_TRUE(icon.has_value()) << data << ": " << icon.error();
  return icon && stroke < icon->strokes.size() ? icon->strokes[stroke].points : std::vector<Vec2>{};
}

TEST(ParseIcon, LinesInAbsoluteAndRelativeFormsLandOnTheSamePoints) {
  const std::vector<Vec2> square{{4, 4}, {20, 4}, {20, 20}, {4, 20}};
  EXPECT_EQ(pointsOf("M4 4L20 4L20 20L4 20Z"), square);
  EXPECT_EQ(pointsOf("M4,4 H20 V20 H4 z"), square);
  // A relative first move counts from the origin, so the path runs from 4,4 by +16, +16 and -16 to
  // the same corners.
  EXPECT_EQ(pointsOf("m4 4h16v16h-16z"), square);
  EXPECT_EQ(pointsOf("M4 4 20 4 20 20 4 20z"), square) << "numbers after a move are lines";
  EXPECT_TRUE(ParseIcon("M4 4h16v16h-16z")->strokes[0].closed);
}

TEST(ParseIcon, EachMoveStartsANewStrokeAndALonePointIsADot) {
  auto icon = ParseIcon("M5 12h14M12 5v14M3 3h0");
  ASSERT_TRUE(icon.has_value());
  ASSERT_EQ(icon->strokes.size(), 3u);
  EXPECT_EQ(icon->strokes[1].points, (std::vector<Vec2>{{12, 5}, {12, 19}}));
  EXPECT_EQ(icon->strokes[2].points, (std::vector<Vec2>{{3, 3}, {3, 3}}));
}

TEST(ParseIcon, CurvesAndArcsEndExactlyWhereTheySayAndStayOnTheirPath) {
  std::vector<Vec2> arc = pointsOf("M4 12a8 8 0 0 0 16 0");
  ASSERT_GT(arc.size(), 4u);
  EXPECT_EQ(arc.back(), (Vec2{20, 12}));
  for (Vec2 p : arc) {
    // The ends 4,12 and 20,12 lie 16 apart, the full diameter for radius 8, so the centre must be
    // 12,12.
    EXPECT_NEAR(std::hypot(p.x - 12, p.y - 12), 8, 0.01f);
    EXPECT_GE(p.y, 12 - 1e-3f) << "sweep 0 from the left runs through the bottom";
  }
  std::vector<Vec2> cubic = pointsOf("M2 2C2 10 22 10 22 2");
  EXPECT_EQ(cubic.back(), (Vec2{22, 2}));
  std::vector<Vec2> quad = pointsOf("M2 2Q12 22 22 2");
  // Halfway along, the curve is at 2/4 + 22/2 + 2/4 = 12.
  EXPECT_NEAR(quad[quad.size() / 2].y, 12, 0.01f) << "a quadratic peaks halfway to its control";
}

TEST(ParseIcon, MalformedPathDataIsAnError) {
  for (std::string_view bad : {"", "4 4", "M4", "M4 4L", "M4 4X5 5", "M4 4Lx 5"}) {
    EXPECT_FALSE(ParseIcon(bad).has_value()) << bad;
  }
}

}  // namespace
}  // namespace corvane::toolkit
