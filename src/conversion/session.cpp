#include "conversion/session.h"

#include <array>
#include <cstdio>
#include <string>

#include "conversion/dialogue.h"

namespace cnfconv {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "Runtime error NNN at XXXX:XXXX." with its CR LF: the code's low 8 bits
// as three decimal digits, then the site as its module and its number.
std::string format_report(FailureCode failure, CheckSite site) {
  const auto where = static_cast<std::uint32_t>(site);
  std::array<char, 40> text{};
  const int n = std::snprintf(text.data(), text.size(), "Runtime error %03u at %04X:%04X.\r\n",
                              static_cast<unsigned>(failure & 0xFFU), (where >> 16) & 0xFFFFU,
                              where & 0xFFFFU);
  return {text.data(), static_cast<std::size_t>(n)};
}

}  // namespace

void Session::write(std::string_view text) { write(bytes_of(text)); }

void Session::write(std::span<const std::uint8_t> text) {
  if (pending_ != code::kNone) {
    return;
  }
  console_.write(text);
  if (console_.break_requested()) {
    end_by_break();
  }
}

void Session::show(std::string_view text, CheckSite site) {
  std::string line(text);
  line += text::kLineEnd;
  write(line);
  check(site);
}

void Session::check(CheckSite site) {
  if (pending_ != code::kNone) {
    const std::string line = format_report(pending_, site);
    finish(pending_ & 0xFF, &line);
  }
}

std::uint8_t Session::read_key() {
  if (console_.break_requested()) {
    end_by_break();
  }
  const auto key = console_.read_key();
  if (!key) {
    end_by_break();
  }
  return *key;
}

void Session::end(int status) { finish(status, nullptr); }

void Session::end_by_break() {
  console_.discard_typeahead();
  std::string line(text::kBreak);
  line += text::kLineEnd;
  console_.write(bytes_of(line));
  console_.release();
  throw RunEnded{status::kBreak};
}

void Session::finish(int status, const std::string* report_line) {
  // The last moment a break request counts: it takes the place of the
  // run's own ending, report included.
  if (console_.break_requested()) {
    end_by_break();
  }
  console_.release();
  if (report_line != nullptr) {
    report_.report(*report_line);
  }
  throw RunEnded{status};
}

}  // namespace cnfconv
