// TagFieldTypes: the index of the twelve tag texts of a track record, the sort column of a
// list and the column kind of the list views. The order is the order of the four-letter field
// ids the tag reader and the database file use ("numb", "arti", ... "fnam").
//
// Scoped because two of the names (`time`, `year`) would otherwise collide with C library
// functions in the global namespace.
#pragma once

enum class TagFieldTypes : int {
  numb = 0,  // row number; no tag fills it
  arti = 1,
  titl = 2,
  bpmt = 3,  // the tempo as text
  time = 4,  // the length as text, "mm:ss"
  genr = 5,
  pkey = 6,  // the key name
  comm = 7,
  albm = 8,
  trck = 9,
  year = 10,
  fnam = 11,  // the full path; the key by which the database finds a track by file
};

constexpr int kTagFieldCount = 12;
