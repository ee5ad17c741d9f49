#include "state/real48.h"

#include <cmath>
#include <limits>

namespace pewq {

namespace {

constexpr int kBias = 129;
constexpr uint64_t kFractionBits = 39;
constexpr uint64_t kFractionScale = uint64_t{1} << kFractionBits;
constexpr uint64_t kFractionMask = kFractionScale - 1;

Real48 Pack(int exponent_byte, uint64_t fraction, bool negative) {
  std::array<uint8_t, 6> bytes{};
  bytes[0] = static_cast<uint8_t>(exponent_byte);
  uint64_t field = (fraction & kFractionMask) | (negative ? kFractionScale : 0);
  for (int i = 1; i <= 5; ++i) {
    bytes[static_cast<std::size_t>(i)] = static_cast<uint8_t>(field & 0xFF);
    field >>= 8;
  }
  return Real48::FromBytes(bytes);
}

}  // namespace

Real48 Real48::FromBytes(const std::array<uint8_t, 6>& bytes) {
  Real48 r;
  r.bytes_ = bytes;
  return r;
}

Real48 Real48::FromDouble(double value) {
  if (value == 0 || std::isnan(value)) return Real48();
  const bool negative = std::signbit(value);
  if (std::isinf(value)) return Pack(255, kFractionMask, negative);

  // frexp gives value = m * 2^e with 0.5 <= |m| < 1; the stored form wants
  // 1 <= mantissa < 2, so shift by one.
  int e = 0;
  const double m = std::frexp(std::fabs(value), &e);
  int exponent = e - 1;
  // Exact: m has at most 53 bits and scaling by a power of two is lossless.
  double scaled = std::round((2 * m - 1) * static_cast<double>(kFractionScale));
  uint64_t fraction = static_cast<uint64_t>(scaled);
  if (fraction == kFractionScale) {  // rounding carried into the exponent
    fraction = 0;
    ++exponent;
  }
  const int exponent_byte = exponent + kBias;
  // The type has no denormals: anything below its smallest value is 0, and
  // anything beyond its largest is held at the largest rather than wrapped.
  if (exponent_byte < 1) return Real48();
  if (exponent_byte > 255) return Pack(255, kFractionMask, negative);
  return Pack(exponent_byte, fraction, negative);
}

double Real48::Value() const {
  if (bytes_[0] == 0) return 0.0;
  uint64_t field = 0;
  for (int i = 5; i >= 1; --i) field = (field << 8) | bytes_[static_cast<std::size_t>(i)];
  const bool negative = (field & kFractionScale) != 0;
  const double mantissa =
      1.0 + static_cast<double>(field & kFractionMask) / static_cast<double>(kFractionScale);
  const double magnitude = std::ldexp(mantissa, bytes_[0] - kBias);
  return negative ? -magnitude : magnitude;
}

}  // namespace pewq
