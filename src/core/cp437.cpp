/*
 * Converts between code page 437 and UTF-8 through one shared table, built from iconv on first use
 * and only read after that. Outgoing text goes byte by byte through the table to a code point and
 * on to AppendUtf8, either as plain characters or as screen glyphs. Incoming text goes through
 * Utf8Decoder into a string of code points, and those from 128 up are looked up in a sorted
 * reverse list. The decoder keeps its place between bytes, so its user must check Pending at the
 * end for a sequence left unfinished.
 */
#include "core/cp437.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace pewq {

namespace {

// What the PC's screen shows for the control codes 1..31; 0 shows blank.
constexpr char16_t kControlGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
constexpr char32_t kHouse = 0x2302;  // the glyph of 127

}  // namespace

Cp437 Cp437::Load(const char* charset) {
  Cp437 table;
  // Filled before iconv is opened, so that a table that cannot be loaded still maps 0..127 to
  // themselves.
  for (int b = 0; b < 256; ++b)
    table.unicode_[static_cast<std::size_t>(b)] = b < 128 ? char32_t(b) : U'?';
  iconv_t cd = iconv_open("UTF-32LE", charset);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    table.error_ = std::string("the C library cannot convert ") + charset +
                   " (iconv: " + std::strerror(errno) + "); its gconv module is missing";
  } else {
    table.ok_ = true;
    for (int b = 0; b < 256; ++b) {
      char in = static_cast<char>(b);
      unsigned char out[8] = {};
      char* in_ptr = &in;
      auto* out_ptr = reinterpret_cast<char*>(out);
      std::size_t in_left = 1;
      std::size_t out_left = sizeof out;
      // Puts the converter back in its initial state, so that each byte is converted on its own.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
      // UTF-32LE names its byte order, so no byte order mark is written and one character takes
      // exactly 4 of the 8 bytes. Another length counts as a failure, as an error does.
      if (iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left) == static_cast<std::size_t>(-1) ||
          out_left != sizeof out - 4) {
        table.ok_ = false;
        table.error_ = std::string(charset) + " has no character for byte " + std::to_string(b);
        break;
      }
      // Lowest byte first: 0x80 gives C7 00 00 00, which makes U+00C7.
      table.unicode_[static_cast<std::size_t>(b)] = char32_t(out[0]) | char32_t(out[1]) << 8 |
                                                    char32_t(out[2]) << 16 | char32_t(out[3]) << 24;
    }
    iconv_close(cd);
  }
  if (!table.ok_) {
    // A failure at byte 200 comes after 128..199 were filled, so the whole upper half is set back.
    for (int b = 128; b < 256; ++b) table.unicode_[static_cast<std::size_t>(b)] = U'?';
  }
  for (int b = 32; b < 256; ++b) {
    if (b == 127) continue;
    // The "?" placeholders of a failed table stay out, so FromUnicode then knows 32..126 only.
    if (table.ok_ || b < 127)
      table.reverse_.emplace_back(table.unicode_[static_cast<std::size_t>(b)], b);
  }
  std::sort(table.reverse_.begin(), table.reverse_.end());
  return table;
}

const Cp437& Cp437::Get() {
  // Built once, even with several threads; a failed load is kept and not tried again.
  static const Cp437 table = Load("IBM437");
  return table;
}

char32_t Cp437::Glyph(uint8_t byte) const {
  if (byte < 32) return kControlGlyphs[byte];
  if (byte == 127) return kHouse;
  return unicode_[byte];
}

std::optional<uint8_t> Cp437::FromUnicode(char32_t cp) const {
  // Byte 0 makes the smallest pair with this code point, so the search lands on its first entry if
  // there is one.
  auto it = std::lower_bound(reverse_.begin(), reverse_.end(), std::make_pair(cp, uint8_t{0}));
  if (it == reverse_.end() || it->first != cp) return std::nullopt;
  return it->second;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view text) {
  const Cp437& table = Cp437::Get();
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) {
    const auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80) {
      out += c;
    } else {
      AppendUtf8(out, table.ToUnicode(byte));
    }
  }
  return out;
}

void Utf8Decoder::Feed(uint8_t byte, std::u32string& out) {
  if (need_ > 0) {
    if (byte >= low_ && byte <= high_) {
      // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to U+20AC.
      cp_ = (cp_ << 6) | (byte & 0x3F);
      low_ = 0x80;
      high_ = 0xBF;
      if (--need_ == 0) out += cp_;
      return;
    }
    // The sequence broke off: what came so far is one malformed part, and
    // this byte starts afresh.
    need_ = 0;
    ++malformed_;
    out += kReplacement;
  }
  if (byte < 0x80) {
    out += char32_t(byte);
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    cp_ = byte & 0x1F;
    need_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    cp_ = byte & 0x0F;
    need_ = 2;
    if (byte == 0xE0) low_ = 0xA0;   // no overlong forms
    if (byte == 0xED) high_ = 0x9F;  // no surrogates
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    cp_ = byte & 0x07;
    need_ = 3;
    if (byte == 0xF0) low_ = 0x90;   // no overlong forms
    if (byte == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
  } else {
    ++malformed_;
    out += kReplacement;  // a stray continuation byte, C0, C1, F5..FF
  }
}

std::string Utf8ToCp437(std::string_view text, char missing) {
  const Cp437& table = Cp437::Get();
  Utf8Decoder decoder;
  std::u32string decoded;
  for (char c : text) decoder.Feed(static_cast<uint8_t>(c), decoded);
  if (decoder.Pending()) decoded += Utf8Decoder::kReplacement;
  std::string out;
  for (char32_t cp : decoded) {
    // Controls are not in the reverse list, so ASCII goes around it; otherwise line ends would
    // become missing. Glyphs such as U+263A are not in it either, and do not turn back into
    // control codes.
    out += cp < 0x80 ? static_cast<char>(cp)
                     : static_cast<char>(table.FromUnicode(cp).value_or(missing));
  }
  return out;
}

void AppendCp437(std::string& out, uint8_t byte) { AppendUtf8(out, Cp437::Get().Glyph(byte)); }

// Line ends become glyphs too (CR gives U+266A, LF U+25D9), so split a text into lines before it
// comes here.
std::string Cp437GlyphsToUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 2);
  for (char c : text) AppendCp437(out, static_cast<uint8_t>(c));
  return out;
}

}  // namespace pewq
