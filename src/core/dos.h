// What the DOS programs took for granted and every program here still
// meets: file names in any letter case, text files of CR LF lines ended by
// Ctrl-Z, numbers written with "$" for hexadecimal, and upper case of a..z
// only. Each rule lives here once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pewq {

// Upper-cases a..z only: code page 437 letters stay as they are.
inline char UpperAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
std::string UpperAscii(std::string_view text);

// A whole number as the DOS programs read one: leading spaces, an optional
// sign, then decimal digits or "$" and hexadecimal digits, and nothing
// after them.
struct WholeNumber {
  uint32_t low32 = 0;   // the value modulo 2^32, however many digits it has
  bool fits32 = false;  // decimals within -2147483648..2147483647; hex digits
                        // up to $FFFFFFFF, read as a 32-bit pattern
  // The value, or 0 when it does not fit in 32 bits.
  int32_t Value32() const { return fits32 ? static_cast<int32_t>(low32) : 0; }
  // The low 16 bits, as a 16-bit program keeps a longer number.
  int16_t Low16() const { return static_cast<int16_t>(static_cast<uint16_t>(low32)); }
};
// Nothing when text is no whole number (empty, a letter, a trailing space).
[[nodiscard]] std::optional<WholeNumber> ParseWholeNumber(std::string_view text);

// The most a text line of a DOS program holds; the rest of a longer line
// is skipped.
inline constexpr std::size_t kDosLineLimit = 255;

// The lines of a text file as DOS, Unix and old Macintosh editors write
// them: a line ends at CR LF, LF or a lone CR, a Ctrl-Z ends the text, and
// each line keeps at most kDosLineLimit characters. A last line without
// an end counts; nothing follows the end of the last one.
std::vector<std::string> DosTextLines(std::string_view bytes);
// DosTextLines of a whole file; nothing when it cannot be read.
std::optional<std::vector<std::string>> ReadDosTextFile(const std::filesystem::path& path);

enum class DosEntry { kFile, kFolder };
// The entry called name in folder (empty: the working folder), of the kind
// asked (a regular file or a folder, links followed): by its exact name,
// else the first in byte order of those whose names differ from it only in
// the case of a..z. DOS names were case-blind, and BBSes and sysops write
// DOOR.SYS, door.sys or Door.Sys; the byte order makes the answer the same
// however the folder lists them. The path is folder / the name found.
std::optional<std::filesystem::path> FindDosEntry(const std::filesystem::path& folder,
                                                  std::string_view name, DosEntry kind);
// The regular file at path, found by FindDosEntry in its folder.
std::optional<std::filesystem::path> FindDosFile(const std::filesystem::path& path);

}  // namespace pewq
