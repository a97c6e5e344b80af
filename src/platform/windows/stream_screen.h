#pragma once

#include <windows.h>

#include "platform/common/screen_text.h"
#include "platform/windows/screen_keyboard.h"

namespace cnfconv::platform {

// The screen when there is no console: a stream, standard error, that
// gets the text as the Linux build writes it to a pipe (plain ASCII, a
// '?' for a glyph beyond it).  A stream has no colours.
class StreamScreen final : public Screen {
 public:
  explicit StreamScreen(HANDLE out) : out_(out) {}

  void prepare() override {}
  void low_intensity() override {}
  void write(std::span<const std::uint8_t> text) override;

 private:
  HANDLE out_;
  ScreenText text_{ScreenText::Charset::kAscii};
};

}  // namespace cnfconv::platform
