#include "league/wire.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace pewq::league {

void WireWriter::U16(uint16_t v) {
  U8(static_cast<uint8_t>(v));
  U8(static_cast<uint8_t>(v >> 8));
}

void WireWriter::U32(uint32_t v) {
  U16(static_cast<uint16_t>(v));
  U16(static_cast<uint16_t>(v >> 16));
}

void WireWriter::U64(uint64_t v) {
  U32(static_cast<uint32_t>(v));
  U32(static_cast<uint32_t>(v >> 32));
}

void WireWriter::F64(double v) { U64(std::bit_cast<uint64_t>(v)); }

void WireWriter::Str8(std::string_view text) {
  const std::size_t length = text.size() > 255 ? 255 : text.size();
  U8(static_cast<uint8_t>(length));
  bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
}

void WireWriter::PatchU32(std::size_t offset, uint32_t v) {
  for (std::size_t i = 0; i < 4; ++i) bytes_.at(offset + i) = static_cast<uint8_t>(v >> (8 * i));
}

bool WireReader::Need(std::size_t count) {
  if (!ok()) return false;
  if (count > left()) {
    Fail("ends early at byte " + std::to_string(bytes_.size()) + " (" + std::to_string(count) +
         " more needed at byte " + std::to_string(offset_) + ")");
    return false;
  }
  return true;
}

void WireReader::Fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
}

uint8_t WireReader::U8() {
  if (!Need(1)) return 0;
  return bytes_[offset_++];
}

uint16_t WireReader::U16() {
  if (!Need(2)) return 0;
  const auto v = static_cast<uint16_t>(bytes_[offset_] | (bytes_[offset_ + 1] << 8));
  offset_ += 2;
  return v;
}

uint32_t WireReader::U32() {
  const uint32_t low = U16();
  const uint32_t high = U16();
  return ok() ? (low | (high << 16)) : 0;
}

uint64_t WireReader::U64() {
  const uint64_t low = U32();
  const uint64_t high = U32();
  return ok() ? (low | (high << 32)) : 0;
}

double WireReader::F64() {
  const double v = std::bit_cast<double>(U64());
  if (ok() && !std::isfinite(v)) {
    Fail("has a number that is not finite at byte " + std::to_string(offset_ - 8));
    return 0;
  }
  return v;
}

std::string WireReader::Str8(std::size_t max_length) {
  const std::size_t at = offset_;
  const uint8_t length = U8();
  if (ok() && length > max_length) {
    Fail("has a text of " + std::to_string(length) + " bytes at byte " + std::to_string(at) +
         " (at most " + std::to_string(max_length) + ")");
    return {};
  }
  const std::span<const uint8_t> text = Bytes(length);
  return std::string(text.begin(), text.end());
}

std::span<const uint8_t> WireReader::Bytes(std::size_t count) {
  if (!Need(count)) return {};
  const std::span<const uint8_t> part = bytes_.subspan(offset_, count);
  offset_ += count;
  return part;
}

std::string TravelText(std::string_view text, std::size_t max_length) {
  std::string out(text.substr(0, max_length));
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b < 0x20 || b == 0x7F) c = '.';
  }
  return out;
}

}  // namespace pewq::league

namespace pewq::league {

bool IsTravelText(std::string_view text) {
  return std::none_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<uint8_t>(c);
    return b < 0x20 || b == 0x7F;
  });
}

std::string ReadTravelText(WireReader& in, std::size_t max, const char* what) {
  std::string text = in.Str8(max);
  if (in.ok() && !IsTravelText(text)) in.Fail(std::string(what) + " holds a control character");
  return text;
}

}  // namespace pewq::league
