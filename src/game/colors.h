// The colours the game's screens set, as DoorSetColor takes them: the PC's
// 16 text colours by number, and 16 and above blinking.
#pragma once

namespace pewq {

// Most screens give three colours a role.
inline constexpr int kText = 12;     // light red: running text and labels
inline constexpr int kValue = 14;    // yellow: values, key letters, what the caller types
inline constexpr int kMessage = 13;  // light magenta: the message board's lines

// By colour, where a scene just wants that colour (the church, for one,
// writes its running text in yellow and its figures in light red).
inline constexpr int kLightBlue = 9;
inline constexpr int kLightGreen = 10;
inline constexpr int kLightRed = 12;
inline constexpr int kLightMagenta = 13;
inline constexpr int kYellow = 14;
// Blinking light red comes in two spellings that look the same: the door
// kit's (16 and above blink), which the church uses, and the PC's blink
// attribute bit added to light red, which the whorehouse uses.
inline constexpr int kBlinkingLightRed = 16 + kLightRed;  // 28
inline constexpr int kBlinkBit = 128;

}  // namespace pewq
