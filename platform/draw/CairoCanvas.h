// CairoCanvas: 2-D drawing into a caller-owned pixel buffer through a Cairo ARGB32 image
// surface (rows of exactly 4 x width bytes, row 0 at the top, y downwards). On little-endian
// machines the bytes of a pixel are B, G, R, A with premultiplied alpha.
//
// A canvas has no lock: one thread draws on it at a time. Text is laid out with the drawing
// thread's own Pango font map. The current path belongs to the caller and survives text
// drawing and full-canvas fills.
#pragma once

#include <string>

#include "platform/draw/TextFonts.h"

// Cairo's own types, declared here so that users of the canvas never see Cairo's headers.
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

struct CanvasColor {
  double r = 0, g = 0, b = 0, a = 1;  // straight alpha, 0 to 1
};

struct CanvasRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// One piece of text: a single line placed by its first baseline, or a block wrapped at
// wrapWidth placed by its top edge.
struct CanvasText {
  TextFont font;
  std::string utf8;
  double x = 0;
  double y = 0;
  bool yIsBaseline = true;
  double wrapWidth = 0;    // 0: no wrapping
  double lineSpacing = 0;  // pixels between wrapped lines
  CanvasColor color;
  bool clipped = false;
  CanvasRect clip;
};

class CairoCanvas {
 public:
  CairoCanvas(unsigned char* pixels, int width, int height);
  ~CairoCanvas();
  CairoCanvas(CairoCanvas const&) = delete;
  CairoCanvas& operator=(CairoCanvas const&) = delete;

  bool ok() const { return cr_ != nullptr; }

  void setLineWidth(double pixels);
  void setStrokeColor(CanvasColor color) { stroke_ = color; }
  void setFillColor(CanvasColor color) { fill_ = color; }

  void newPath();
  void closePath();
  void moveTo(double x, double y);
  void lineTo(double x, double y);
  void rectangle(double x, double y, double width, double height);
  // An arc around (cx, cy) from angle a1 to a2 (radians), clockwise on screen.
  void arc(double cx, double cy, double radius, double a1, double a2);
  // A line from the current point towards the tangent point, then an arc of the radius
  // tangent to the lines current -> (x1, y1) and (x1, y1) -> (x2, y2).
  void arcTo(double x1, double y1, double x2, double y2, double radius);
  void ellipse(double x, double y, double width, double height);

  void fill();
  void stroke();
  void fillAndStroke();

  void clearTransparent();
  void paint(CanvasColor color);  // covers every pixel, path untouched

  void drawText(CanvasText const& text);

  // Makes drawn pixels visible in the buffer / tells Cairo the buffer was written directly.
  void flush();
  void markDirty();

 private:
  void setSource(CanvasColor const& color);

  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  CanvasColor stroke_{0, 0, 0, 1};
  CanvasColor fill_{0, 0, 0, 1};
};
