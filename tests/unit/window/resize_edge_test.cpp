#include <gtest/gtest.h>

#include "weft/resize_edge.hpp"

namespace {

using weft::ResizeEdge;

TEST(ResizeEdge, BordersCornersAndInside) {
  // A 400 x 300 window with a 5 px border and 16 px corner grips.
  struct Case {
    double x, y;
    std::optional<ResizeEdge> edge;
  };
  for (const Case& c :
       {Case{200, 150, std::nullopt}, Case{5, 150, std::nullopt}, Case{200, 0, ResizeEdge::North},
        Case{200, 299, ResizeEdge::South}, Case{0, 150, ResizeEdge::West}, Case{395, 150, ResizeEdge::East},
        Case{0, 0, ResizeEdge::NorthWest}, Case{15, 2, ResizeEdge::NorthWest}, Case{16, 2, ResizeEdge::North},
        Case{398, 10, ResizeEdge::NorthEast}, Case{2, 290, ResizeEdge::SouthWest},
        Case{399, 299, ResizeEdge::SouthEast}, Case{-1, 10, std::nullopt}, Case{400, 10, std::nullopt}}) {
    EXPECT_EQ(weft::resize_edge_at(c.x, c.y, 400, 300), c.edge) << c.x << "," << c.y;
  }
}

}  // namespace
