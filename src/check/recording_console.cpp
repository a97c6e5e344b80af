/*
 * Gives the stored key once and leaves nothing for later reads.
 */
#include "check/recording_console.h"

namespace cnfconv::check {

std::optional<std::uint8_t> RecordingConsole::read_key() {
  const std::optional<std::uint8_t> key = key_;
  key_.reset();
  return key;
}

}  // namespace cnfconv::check
