#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace cnfconv {

// The text screen and the keyboard.
//
// Break requests (the break key, or the operating system's break signals)
// are noted at any moment from prepare() on; the run asks for them with
// break_requested() and acts on them itself.
class Console {
 public:
  Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;
  virtual ~Console() = default;

  // Takes over the screen as found, starts noting break requests, and
  // makes later text the starting colour with intensity and blink off
  // (low intensity).
  virtual void prepare() = 0;
  // Shows the bytes at the cursor; they are on the screen when this returns.
  // Never fails.
  virtual void write(std::span<const std::uint8_t> text) = 0;
  // Waits for one keystroke and gives its character; a key without one
  // gives 0 and then its scan code on the next call.  Gives nothing when a
  // break request is noted before or while waiting.
  virtual std::optional<std::uint8_t> read_key() = 0;
  virtual bool break_requested() const = 0;
  // Drops the keys typed ahead.
  virtual void discard_typeahead() = 0;
  // Stops noting break requests and gives the screen and keyboard back as
  // they were found.  Safe to call more than once.
  virtual void release() = 0;
};

}  // namespace cnfconv
