#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cnfconv::fuzz {

// How many writes of `writes`, from the first, make up `screen` exactly.
std::optional<std::size_t> writes_shown(std::string_view screen,
                                        const std::vector<std::string>& writes);

}  // namespace cnfconv::fuzz
