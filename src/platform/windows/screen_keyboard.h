#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace cnfconv::platform {

// The two halves of the run's console, each either the Windows console
// itself or a standard stream.  Their modes are set and given back by
// ConsoleModes, not here.

class Screen {
 public:
  Screen() = default;
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;
  virtual ~Screen() = default;

  // Notes the starting colour: the colour of the cell under the cursor.
  virtual void prepare() = 0;
  virtual void low_intensity() = 0;
  // Shows the bytes at the cursor; never fails.
  virtual void write(std::span<const std::uint8_t> text) = 0;
};

class Keyboard {
 public:
  Keyboard() = default;
  Keyboard(const Keyboard&) = delete;
  Keyboard& operator=(const Keyboard&) = delete;
  virtual ~Keyboard() = default;

  // The next character, or nothing once a break request is noted; the end
  // of the keys notes one.
  virtual std::optional<std::uint8_t> read_key() = 0;
  virtual void discard_typeahead() = 0;
};

}  // namespace cnfconv::platform
