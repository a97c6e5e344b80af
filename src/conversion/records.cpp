#include "conversion/records.h"

#include <algorithm>

namespace cnfconv {
namespace {

template <std::size_t N>
std::span<const std::uint8_t> range_of(const std::array<std::uint8_t, N>& record, ByteRange r) {
  return std::span<const std::uint8_t>(record).subspan(r.first, r.size());
}

template <std::size_t N>
std::span<std::uint8_t> range_of(std::array<std::uint8_t, N>& record, ByteRange r) {
  return std::span<std::uint8_t>(record).subspan(r.first, r.size());
}

template <std::size_t N>
void copy_span(const std::array<std::uint8_t, N>& source, ByteRange r, CnfRecord31a& target) {
  std::ranges::copy(range_of(source, r), range_of(target, r).begin());
}

std::span<const std::uint8_t> copy_version(std::span<const std::uint8_t> source,
                                           CnfRecord31a& target) {
  const auto field = range_of(target, kVersion31a);
  const std::uint8_t length = std::min<std::uint8_t>(source[0], kVersionMaxChars);
  field[0] = length;
  // The characters behind the copied ones keep the zero fill.
  std::ranges::copy(source.subspan(1, length), field.begin() + 1);
  return field.subspan(1, length);
}

}  // namespace

void zero_fill(CnfRecord31a& target) { target.fill(0x00); }

void carry_over_span(const CnfRecord20& source, CnfRecord31a& target) {
  copy_span(source, kCarryOver20, target);
}

void carry_over_span(const CnfRecord30& source, CnfRecord31a& target) {
  copy_span(source, kCarryOver30, target);
}

std::span<const std::uint8_t> version_carry_over(const CnfRecord20& source, CnfRecord31a& target) {
  return copy_version(range_of(source, kVersion20), target);
}

std::span<const std::uint8_t> version_carry_over(const CnfRecord30& source, CnfRecord31a& target) {
  return copy_version(range_of(source, kVersion30), target);
}

void space_fill(CnfRecord31a& target) { std::ranges::fill(range_of(target, kSpaceFill), 0x20); }

void output_translate_table(CnfRecord31a& target) {
  std::uint8_t value = 0;
  for (auto& entry : range_of(target, kOutputTranslateTable)) {
    entry = value++;
  }
}

std::span<std::uint8_t, kTranslateTableSize> input_translate_table(CnfRecord31a& target) {
  return range_of(target, kInputTranslateTable).first<kTranslateTableSize>();
}

}  // namespace cnfconv
