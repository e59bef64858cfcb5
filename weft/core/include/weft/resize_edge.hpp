#pragma once
// Which border of a frameless window a pointer position grabs for resizing.
#include <optional>

namespace weft {

enum class ResizeEdge { NorthWest, North, NorthEast, West, East, SouthWest, South, SouthEast };

struct ResizeBorder {
  double width = 5;    // how far from the window's edge the border reaches inwards
  double corner = 16;  // how far along an edge from a corner the corner's grip reaches
};

// The edge at (x, y) inside a window of the given size (same units, origin at the top left), or
// nothing when the position is inside the window away from its borders, or outside it.
std::optional<ResizeEdge> resize_edge_at(double x, double y, double width, double height, ResizeBorder border = {});

}  // namespace weft
