// Turbo Pascal's 6-byte Real, the type of all money on disk.
#pragma once

#include <array>
#include <cstdint>

namespace pewq {

class Real48 {
 public:
  Real48() = default;  // 0
  static Real48 FromBytes(const std::array<uint8_t, 6>& bytes);
  // Rounds to the nearest representable value; 0 encodes as six zero bytes.
  static Real48 FromDouble(double value);

  // Every Real48 value is exactly representable as a double.
  double Value() const;
  const std::array<uint8_t, 6>& Bytes() const { return bytes_; }

  friend bool operator==(const Real48& a, const Real48& b) { return a.Value() == b.Value(); }

 private:
  std::array<uint8_t, 6> bytes_{};
};

}  // namespace pewq
