/*
 * Reads numbers, text lines and file names by DOS rules, with functions that share no state.
 * ReadDosTextFile loads a whole file and leaves the splitting to DosTextLines. FindDosFile takes a
 * path apart for FindDosEntry, which compares names in upper case and checks the kind of each
 * candidate on disk.
 */
#include "core/dos.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iterator>
#include <system_error>

namespace pewq {

namespace fs = std::filesystem;

namespace {

int DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (hex && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (hex && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The error_code forms do not throw: an entry that is missing or cannot be examined is simply not
// of the kind.
bool IsKind(const fs::path& path, DosEntry kind) {
  std::error_code ec;
  return kind == DosEntry::kFile ? fs::is_regular_file(path, ec) : fs::is_directory(path, ec);
}

}  // namespace

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = UpperAscii(c);
  return out;
}

std::optional<WholeNumber> ParseWholeNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return std::nullopt;
  const uint32_t base = hex ? 16 : 10;
  // Hex digits give a bit pattern (up to $FFFFFFFF); decimals a signed
  // value (down to -2147483648).
  const uint64_t limit = hex ? 0xFFFFFFFFULL : 2147483648ULL;
  WholeNumber number;
  uint64_t magnitude = 0;
  bool fits = true;
  for (; i < text.size(); ++i) {
    const int digit = DigitValue(text[i], hex);
    if (digit < 0) return std::nullopt;
    number.low32 = number.low32 * base + static_cast<uint32_t>(digit);
    // magnitude stops growing once past the limit, so 64 bits are enough for any number of digits,
    // while low32 goes on wrapping: 4294967326 leaves 30 there.
    if (fits) {
      magnitude = magnitude * base + static_cast<uint64_t>(digit);
      fits = magnitude <= limit;
    }
  }
  int64_t value = hex ? static_cast<int32_t>(static_cast<uint32_t>(magnitude))
                      : static_cast<int64_t>(magnitude);
  if (negative) {
    value = -value;
    number.low32 = 0U - number.low32;
  }
  // The decimal limit lets 2147483648 through for the sake of its negative; without the minus sign
  // it is turned down here.
  number.fits32 = fits && value >= INT32_MIN && value <= INT32_MAX;
  return number;
}

std::vector<std::string> DosTextLines(std::string_view bytes) {
  bytes = bytes.substr(0, bytes.find('\x1a'));
  std::vector<std::string> lines;
  for (std::size_t pos = 0; pos < bytes.size();) {
    std::size_t end = bytes.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = bytes.size();
    lines.emplace_back(bytes.substr(pos, std::min(end - pos, kDosLineLimit)));
    // Counts from the real line end, not from the cut, so the rest of a long line is skipped. With
    // no line end left, pos passes the size and the loop stops.
    pos = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::optional<std::vector<std::string>> ReadDosTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  return DosTextLines(bytes);
}

std::optional<fs::path> FindDosEntry(const fs::path& folder, std::string_view name, DosEntry kind) {
  const fs::path exact = folder / fs::path(std::string(name));
  if (IsKind(exact, kind)) return exact;
  const std::string wanted = UpperAscii(name);
  std::optional<std::string> first;
  std::error_code ec;
  // An empty path cannot be listed, so "." stands in for it here, while the result is still built
  // on folder.
  for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
       !ec && it != end; it.increment(ec)) {
    std::string found = it->path().filename().string();
    // The name checks come first, so the disk is asked only about a match that would replace the
    // one held.
    if ((first && *first <= found) || UpperAscii(found) != wanted) continue;
    if (IsKind(folder / found, kind)) first = std::move(found);
  }
  if (!first) return std::nullopt;
  return folder / *first;
}

std::optional<fs::path> FindDosFile(const fs::path& path) {
  return FindDosEntry(path.parent_path(), path.filename().string(), DosEntry::kFile);
}

}  // namespace pewq
