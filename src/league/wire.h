// Little-endian byte writing and bounded reading for league packets. The
// reader never reads past its span: every read checks what is left and
// records the first failure, after which every read returns zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pewq::league {

class WireWriter {
 public:
  WireWriter() { bytes_.reserve(256); }
  void U8(uint8_t v) { bytes_.push_back(v); }
  void U16(uint16_t v);
  void U32(uint32_t v);
  void U64(uint64_t v);
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void F64(double v);
  // A length byte and the bytes; the caller keeps text within its bound.
  void Str8(std::string_view text);
  void Bytes(std::span<const uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  }
  // Overwrites a U32 written earlier at offset (a length filled in later).
  void PatchU32(std::size_t offset, uint32_t v);

  std::size_t size() const { return bytes_.size(); }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
};

class WireReader {
 public:
  explicit WireReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  uint8_t U8();
  uint16_t U16();
  uint32_t U32();
  uint64_t U64();
  int16_t I16() { return static_cast<int16_t>(U16()); }
  double F64();
  // A length byte, then that many bytes; a length over max_length fails.
  std::string Str8(std::size_t max_length);
  std::span<const uint8_t> Bytes(std::size_t count);

  // Marks the input bad with a reason (the first one is kept).
  void Fail(std::string reason);
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t offset() const { return offset_; }
  std::size_t left() const { return bytes_.size() - offset_; }

 private:
  bool Need(std::size_t count);

  std::span<const uint8_t> bytes_;
  std::size_t offset_ = 0;
  std::string error_;
};

// Text that may travel: at most max_length bytes of code page 437, control
// characters turned into '.'.
std::string TravelText(std::string_view text, std::size_t max_length);

// Whether text holds no control character (no byte below 0x20, no 0x7F).
bool IsTravelText(std::string_view text);
// A str8 of at most max bytes without control characters; what names it
// in the failure.
std::string ReadTravelText(WireReader& in, std::size_t max, const char* what);

// A decoded record, or why not.
template <typename T>
struct Decoded {
  std::optional<T> value;
  std::string error;
};

// The record read must end where its body ends.
template <typename T>
Decoded<T> FinishDecode(WireReader& in, T value) {
  if (in.ok() && in.left() != 0) {
    in.Fail(std::to_string(in.left()) + " bytes after the record's end");
  }
  if (!in.ok()) return {std::nullopt, in.error()};
  return {std::move(value), {}};
}

}  // namespace pewq::league
