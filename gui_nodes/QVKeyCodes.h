// Key codes shared by the skin's keyboard routing, the keyboard shortcuts and the shortcut
// file: a printable key is its character code (a Unicode code point), the special keys have
// codes from 0x1C01 upward. Modifier masks are ours too, independent of the toolkit's bits.
// Pure functions: any thread.
#pragma once

#include "common/QVString.h"

constexpr int kKeyLeft = 0x1C01;
constexpr int kKeyRight = 0x1C02;
constexpr int kKeyUp = 0x1C03;
constexpr int kKeyDown = 0x1C04;
constexpr int kKeyPageUp = 0x1C05;
constexpr int kKeyPageDown = 0x1C06;
constexpr int kKeyHome = 0x1C07;
constexpr int kKeyEnd = 0x1C08;
constexpr int kKeyEnter = 0x1C09;
constexpr int kKeyEsc = 0x1C0A;
constexpr int kKeyTab = 0x1C0B;
constexpr int kKeyBackspace = 0x1C0C;
constexpr int kKeyDelete = 0x1C0D;
constexpr int kKeyInsert = 0x1C0E;
constexpr int kKeyF1 = 0x1C65;
constexpr int kKeyF19 = 0x1C77;

// Modifier mask bits. On Linux the Cmd bit is the Super (logo) key.
constexpr int kModCtrl = 1;
constexpr int kModAlt = 2;
constexpr int kModShift = 4;
constexpr int kModCmd = 8;
// Ctrl is the Command key of shortcut masks: it sets this bit besides kModCtrl (1 + 16), so
// shortcut files and the fixed Command keys mean the same on every platform.
constexpr int kModCommand = 16;

// Our code for a toolkit (wx) key code of a special key, main or keypad form; 0 for any other.
int kbTranslateWxSpecialKey(int toolkitKey);

// "Left" ... "Insert", "F1" ... "F19"; the character itself for other codes below 128; the
// UTF-8 text of the code point for 128 and above when it is a Unicode scalar value, else
// "U+XXXX"; empty for 0 (no key) and negative codes.
QVString kbGetKeyName(int code);

// Modifier prefixes in the fixed order "Cmd+", "Ctrl+", "Alt+", "Shift+", then the key name.
QVString kbGetFullName(int code, int modifiers);
