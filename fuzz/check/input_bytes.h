#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace cnfconv::fuzz {

// Takes the fields of a fuzz input from its front.  An input that runs out
// gives zeros, so every input, however short, describes a case.
class InputBytes {
 public:
  explicit InputBytes(std::span<const std::uint8_t> data) : data_(data) {}

  std::uint8_t byte() {
    if (data_.empty()) {
      return 0;
    }
    const std::uint8_t b = data_.front();
    data_ = data_.subspan(1);
    return b;
  }

  // Little-endian.
  std::uint16_t word() {
    const std::uint8_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }

  // Up to `count` bytes, fewer when the input ends first.
  std::span<const std::uint8_t> bytes(std::size_t count) {
    const std::span<const std::uint8_t> taken =
        data_.first(count < data_.size() ? count : data_.size());
    data_ = data_.subspan(taken.size());
    return taken;
  }

  std::span<const std::uint8_t> rest() { return bytes(data_.size()); }

 private:
  std::span<const std::uint8_t> data_;
};

}  // namespace cnfconv::fuzz
