// How a text is placed in its box and styled: read from skin and overlay attributes by the
// XML helpers and drawn by the offscreen canvas, so both name the same values.
#pragma once

// Position of a box inside another, clockwise from the top.
enum textAlign : int {
  alignNone = -1,
  alignCenter = 0,
  alignTop = 1,
  alignTopRight = 2,
  alignRight = 3,
  alignBottomRight = 4,
  alignBottom = 5,
  alignBottomLeft = 6,
  alignLeft = 7,
  alignTopLeft = 8,
};

enum textStyle : int {
  styleNone = -1,
  styleBold = 0,
  styleItalic = 1,
  styleItalicBold = 2,
  styleUnderline = 3,
};
