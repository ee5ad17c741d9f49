// Pascal string of capacity N: a length byte and up to N code page 437 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pewq {

template <std::size_t N>
class ShortString {
  static_assert(N >= 1 && N <= 255);

 public:
  static constexpr std::size_t kCapacity = N;
  static constexpr std::size_t kEncodedSize = N + 1;

  ShortString() = default;
  // Keeps the first N characters of text, as a Pascal assignment does.
  ShortString(std::string_view text) { Assign(text); }  // NOLINT: implicit on purpose

  // Like a Pascal string assignment: only the new length and characters are
  // written; the bytes after them keep what they held.
  ShortString& operator=(std::string_view text) {
    Assign(text);
    return *this;
  }

  void Assign(std::string_view text) {
    length_ = static_cast<uint8_t>(text.size() < N ? text.size() : N);
    for (std::size_t i = 0; i < length_; ++i) bytes_[i] = static_cast<uint8_t>(text[i]);
  }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  std::string str() const {
    return std::string(reinterpret_cast<const char*>(bytes_.data()), length_);
  }
  std::string_view view() const {
    return std::string_view(reinterpret_cast<const char*>(bytes_.data()), length_);
  }

  // Exact equality: length and every character, case and trailing spaces count.
  friend bool operator==(const ShortString& a, const ShortString& b) {
    return a.view() == b.view();
  }

  // Equal down to the bytes past the length: what a byte-faithful copy keeps.
  bool SameBytes(const ShortString& other) const {
    return length_ == other.length_ && bytes_ == other.bytes_;
  }

  // On-disk form: length byte, then N bytes. Bytes past the length are kept
  // as they were read so a loaded file is written back unchanged.
  void Encode(uint8_t* out) const {
    out[0] = length_;
    for (std::size_t i = 0; i < N; ++i) out[1 + i] = bytes_[i];
  }
  // A stored length beyond N (a damaged file) is clamped to N.
  static ShortString Decode(const uint8_t* in) {
    ShortString s;
    s.length_ = in[0] <= N ? in[0] : static_cast<uint8_t>(N);
    for (std::size_t i = 0; i < N; ++i) s.bytes_[i] = in[1 + i];
    return s;
  }

 private:
  uint8_t length_ = 0;
  std::array<uint8_t, N> bytes_{};
};

}  // namespace pewq
