// Code page 437, the character set of every text in the state files and on
// the callers' screens, and its UTF-8 form for Linux terminals and tools.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pewq {

// The character a PC shows for a byte: the control bytes show as their
// glyphs (a smiley for 1, and so on), 0 as a space.
char32_t Cp437Glyph(uint8_t byte);

// Appends the UTF-8 form of a code point (below U+10000).
void AppendUtf8(std::string& out, char32_t cp);
// Appends the UTF-8 form of one code page 437 byte.
void AppendCp437(std::string& out, uint8_t byte);
// A code page 437 text in UTF-8.
std::string Cp437ToUtf8(std::string_view text);

// The byte of a printable character: 0x20..0x7E and 0x80..0xFF. A control
// glyph or DEL has none, so text typed as UTF-8 never becomes a control byte.
std::optional<uint8_t> Cp437Of(char32_t cp);

}  // namespace pewq
