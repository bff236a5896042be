// Numbers written to and read from files, independent of the process locale. The GUI toolkit
// switches the process to the user's locale at start-up; a decimal comma must never reach
// preferences, the database or any other file, so every number that crosses a file boundary
// goes through these helpers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace numtext {

// Shortest text that reads back to the same double ("0.5", "1e-07", "-3").
std::string fromDouble(double value);
// Fixed notation with the given number of decimals ("0.500").
std::string fromDouble(double value, int decimals);
std::string fromInt(int64_t value);

// Whole-text parses: true only when all of `text` (surrounding blanks allowed) is the number.
bool toDouble(std::string_view text, double& out);
bool toInt(std::string_view text, int64_t& out);

// Leading-number parses in the C manner (leading white space, optional sign, digits up to the
// first character that does not belong). 0 when the text does not start with a number.
double leadingDouble(char const* text);
int64_t leadingInt(char const* text);
// The same for a text of known length (a value read from a file): no length to work out first.
double leadingDouble(std::string_view text);
int64_t leadingInt(std::string_view text);

}  // namespace numtext
