// Byte order, 24-bit samples and the 80-bit extended float that AIFF files use for their
// sample rate. Reentrant.
#pragma once

// One 24-bit sample as stored, least significant byte first.
struct myInt24 {
  unsigned char bytes[3];
};

void ReverseEndian(myInt24& v);
void ReverseEndian(short& v);
void ReverseEndian(unsigned int& v);
void ReverseEndian(int& v);
// Reverses each of `count` samples of 16, 24 or 32 bits in place; other widths are left alone.
void ReverseEndianInplace(char* data, int count, int bits);

// Full scale maps to -1 ... +1 (divided by 2^23).
float Int24ToFloat(myInt24 v);

// The 10-byte big-endian IEEE 754 extended format (sign, 15-bit exponent, 64-bit mantissa with
// an explicit integer bit).
double ieee_80_to_double(const unsigned char* bytes);
void double_to_ieee_80(double x, unsigned char* bytes);
