// Small helpers shared across the system: placing a control inside another, colour and
// number arithmetic for controls, byte-string chores, deck time texts and file URLs.
// All of them are stateless and safe on any thread. Helpers that fill text return it, or
// take the size of the caller's buffer and cut on a character boundary.
#pragma once

#include <cstddef>
#include <string>

#include "common/QVColorFloat.h"
#include "common/QVString.h"

// Placement and arithmetic --------------------------------------------------------------------

// The top-left corner of an inner box aligned inside an outer one (y grows downwards), plus
// the origin. `align` is a textAlign value; -1 and unknown values mean top-left.
void alignBoxInBox(int align, float outerWidth, float outerHeight, float innerWidth, float innerHeight, float& x,
                   float& y, float originX, float originY);
// Step `index` of `steps` from one colour to another; `from` when steps is not positive.
QVColorFloat getGradientColor(QVColorFloat from, QVColorFloat to, int steps, int index);
// The angle of the line against the horizontal, in (0, 2π] with y growing downwards.
double getAngleOfLineWithHorizontalLine(double x1, double y1, double x2, double y2, bool inDegrees);
// The factor that takes `from` to `to` in `steps` equal-ratio steps; 1 when there is none.
double calculate_mul_coefficient(double from, double to, int steps);
// Whether the point lies in the rectangle, edges included.
bool apartineFloat(float x, float y, float left, float top, float right, float bottom);

// Byte strings --------------------------------------------------------------------------------

// Copies `in` without leading and trailing white space into out (outBytes with the terminator).
void trim_copy(char const* in, char* out, size_t outBytes);
void trim_inplace(char* text);
// ASCII letters only: bytes of multi-byte characters are never touched.
void str_uppercase(char* text);
// Frees *owned (malloc'd) and replaces it with a malloc'd copy of text (null for null).
void modifyCString(char** owned, char const* text);
int hex2int(char c);

// Deck times ----------------------------------------------------------------------------------

std::string convert_2digits(int n);
// "MM:SS.t" for a position in frames, or the fallback ("" when null) when the rate is not
// positive or the position is below the minimum.
std::string convert_sample_time_to_digits(int position, int sampleRate, char const* fallback, int minimum);

// File URLs -----------------------------------------------------------------------------------

// "file://localhost/a%20b" and "file:///a%20b" give "/a b"; other texts are decoded as they
// are; decoded bytes that are not UTF-8 are kept as escaped bytes (see QVString). Shorter
// than 7 characters, longer than 4095 bytes or holding a "%00": "".
void convertURLToLocalFile(QVString const& url, QVString& path);
// The other way: "file://" and the path's bytes, where every byte that is not part of a UTF-8
// character, and every control character, blank, '%', '"', '#' and '?', is written as "%XX";
// other characters stay as they are, so the URL is hardly longer than the path. A name that is
// not UTF-8 goes into a text file this way and comes back byte for byte through
// convertURLToLocalFile.
QVString convertLocalFileToURL(QVString const& path);
