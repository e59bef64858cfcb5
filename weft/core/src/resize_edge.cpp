#include "weft/resize_edge.hpp"

namespace weft {

std::optional<ResizeEdge> resize_edge_at(double x, double y, double width, double height, ResizeBorder border) {
  if (x < 0 || y < 0 || x >= width || y >= height) return std::nullopt;
  const bool left = x < border.width, right = x >= width - border.width;
  const bool top = y < border.width, bottom = y >= height - border.width;
  if (!left && !right && !top && !bottom) return std::nullopt;
  // Near a corner, either of its two borders grabs the corner.
  const bool near_left = x < border.corner, near_right = x >= width - border.corner;
  const bool near_top = y < border.corner, near_bottom = y >= height - border.corner;
  const bool west = left || ((top || bottom) && near_left);
  const bool east = right || ((top || bottom) && near_right);
  const bool north = top || ((left || right) && near_top);
  const bool south = bottom || ((left || right) && near_bottom);
  if (north && west) return ResizeEdge::NorthWest;
  if (north && east) return ResizeEdge::NorthEast;
  if (south && west) return ResizeEdge::SouthWest;
  if (south && east) return ResizeEdge::SouthEast;
  if (north) return ResizeEdge::North;
  if (south) return ResizeEdge::South;
  if (west) return ResizeEdge::West;
  return ResizeEdge::East;
}

}  // namespace weft
