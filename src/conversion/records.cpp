#include "conversion/records.h"

#include <algorithm>

namespace cnfconv {
namespace {

std::span<std::uint8_t> range_of(CnfRecord31a& record, ByteRange r) {
  return std::span<std::uint8_t>(record).subspan(r.first, r.size());
}

}  // namespace

void zero_fill(CnfRecord31a& target) { target.fill(0x00); }

void carry_over_span(std::span<const std::uint8_t> old, ByteRange range, CnfRecord31a& target) {
  const auto span = old.subspan(range.first, range.size());
  std::copy(span.begin(), span.end(), range_of(target, range).begin());
}

std::span<const std::uint8_t> version_carry_over(std::span<const std::uint8_t> old,
                                                 CnfRecord31a& target) {
  const auto source = old.subspan(version_text_of(old.size()).first, kVersionTextSize);
  const auto field = range_of(target, kVersion31a);
  const std::uint8_t length = std::min<std::uint8_t>(source[0], kVersionMaxChars);
  field[0] = length;
  // The characters behind the copied ones keep the zero fill.
  std::copy_n(source.begin() + 1, length, field.begin() + 1);
  return field.subspan(1, length);
}

void space_fill(CnfRecord31a& target) {
  const auto field = range_of(target, kSpaceFill);
  std::fill(field.begin(), field.end(), kSpace);
}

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
