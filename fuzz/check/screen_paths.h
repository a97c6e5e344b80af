#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::fuzz {

// The console writes of a whole run, one string a write, for the menu
// answer '1', '2' or 'Q' (which ends at the prompt) and the version text
// the new record takes.
std::vector<std::string> run_writes(char choice, std::span<const std::uint8_t> version);

// The writes of a release 2.0 to 2.3 run whose translation table file does
// not open: the run's own up to "Opening BRAXEL.XLT", then the abort.
std::vector<std::string> aborted_writes(std::span<const std::uint8_t> version);

// How many writes of `writes`, from the first, make up `screen` exactly.
std::optional<std::size_t> writes_shown(std::string_view screen,
                                        const std::vector<std::string>& writes);

}  // namespace cnfconv::fuzz
