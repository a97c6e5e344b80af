#include "conversion/translation_table.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "conversion/byte_scan.h"

namespace cnfconv {
namespace {

constexpr std::uint64_t kMaxDecimal = 2147483647;

int hex_digit(std::uint8_t c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  const int upper = (c >= 'a' && c <= 'f') ? c - 'a' + 'A' : c;
  if (upper >= 'A' && upper <= 'F') {
    return upper - 'A' + 10;
  }
  return -1;
}

}  // namespace

std::optional<std::int32_t> parse_text_number(std::span<const std::uint8_t> token) {
  std::size_t i = 0;
  bool negative = false;
  if (i < token.size() && (token[i] == '+' || token[i] == '-')) {
    negative = token[i] == '-';
    ++i;
  }
  if (i == token.size()) {
    return std::nullopt;
  }
  std::uint32_t value = 0;
  if (token[i] == '$') {
    if (++i == token.size()) {
      return std::nullopt;
    }
    for (; i < token.size(); ++i) {
      const int digit = hex_digit(token[i]);
      // A set bit among the top four would be pushed out of 32 bits.
      if (digit < 0 || (value & 0xF0000000U) != 0) {
        return std::nullopt;
      }
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
  } else {
    std::uint64_t wide = 0;
    for (; i < token.size(); ++i) {
      if (token[i] < '0' || token[i] > '9') {
        return std::nullopt;
      }
      wide = wide * 10 + static_cast<std::uint64_t>(token[i] - '0');
      if (wide > kMaxDecimal) {
        return std::nullopt;
      }
    }
    value = static_cast<std::uint32_t>(wide);
  }
  if (negative) {
    value = 0U - value;
  }
  return static_cast<std::int32_t>(value);
}

TextReader::TextReader(ByteSource& source, std::span<std::uint8_t> buffer)
    : source_(source), buffer_(buffer) {}

void TextReader::count_lines_to(std::size_t end) {
  for (std::size_t i = counted_; i < end; ++i) {
    const std::uint8_t byte = buffer_[i];
    if (byte == kCr || (byte == kLf && !after_cr_)) {
      ++line_;
    }
    if (byte == kCr || byte == kLf) {
      line_start_ = base_ + i + 1;
    }
    after_cr_ = byte == kCr;
  }
  counted_ = std::max(counted_, end);
}

std::optional<TextPlace> TextReader::mark_place() {
  if (!mark_offset_ || token_places_.empty()) {
    return std::nullopt;
  }
  count_lines_to(len_);
  return TextPlace{line_, *mark_offset_ - line_start_ + 1};
}

bool TextReader::fill() {
  skipped_ = false;
  if (ended_) {
    return false;
  }
  if (!token_places_.empty()) {
    count_lines_to(len_);
  }
  base_ += len_;
  pos_ = 0;
  len_ = 0;
  counted_ = 0;
  // Zeros are blanks and no line ends: passing over them changes nothing
  // but where the later bytes stand.
  if (const std::uint64_t zeros = source_.skip_zeros(); zeros > 0) {
    base_ += zeros;
    skipped_ = true;
    after_cr_ = false;
  }
  if (deferred_failure_ != code::kNone) {
    failure_ = deferred_failure_;
    ended_ = true;
    return false;
  }
  const TransferResult got = source_.read(buffer_);
  len_ = std::min(got.count, buffer_.size());
  // A break request ends the content behind what came: the run acts on
  // the break at its next point, whatever the entries hold by then.
  if (got.broken) {
    ended_ = true;
  }
  // The bytes that came before a failure are read; the failure counts when
  // the reader asks for more.
  if (got.failure != code::kNone) {
    deferred_failure_ = got.failure;
    if (len_ == 0) {
      return fill();
    }
  } else if (len_ == 0) {
    ended_ = true;
    return false;
  }
  // Nothing behind the end-of-file mark is content: cut the buffer there.
  if (const void* mark = std::memchr(buffer_.data(), kEndOfFileMark, len_); mark != nullptr) {
    len_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(mark) - buffer_.data());
    mark_offset_ = base_ + len_;
    deferred_failure_ = code::kNone;
    ended_ = true;
  }
  return len_ > 0;
}

std::int32_t TextReader::read_text_number() {
  if (failure_ != code::kNone) {
    return 0;
  }
  do {
    if (at_end()) {
      return 0;
    }
    pos_ = scan::find_token_char(buffer_.data(), pos_, len_);
  } while (pos_ == len_);
  if (tokens_ < token_places_.size()) {
    count_lines_to(pos_);
    token_places_[tokens_] = {line_, base_ + pos_ - line_start_ + 1};
  }
  ++tokens_;

  std::array<std::uint8_t, kMaxTokenChars> token{};
  std::size_t kept = 0;
  for (;;) {
    const std::size_t stop = scan::find_blank(buffer_.data(), pos_, len_);
    const std::size_t take = std::min(stop - pos_, kMaxTokenChars - kept);
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(pos_), take, token.begin() + kept);
    kept += take;
    pos_ = stop;
    if (pos_ < len_ || !fill() || skipped_) {  // zeros passed over end the token
      break;
    }
  }
  if (failure_ != code::kNone) {
    return 0;
  }
  const auto value = parse_text_number(std::span<const std::uint8_t>(token).first(kept));
  if (!value) {
    invalid_token_ = token;
    invalid_token_size_ = kept;
    failure_ = code::kInvalidNumber;
    return 0;
  }
  return *value;
}

void TextReader::skip_text_line() {
  if (failure_ != code::kNone) {
    return;
  }
  for (;;) {
    if (at_end()) {
      return;
    }
    const std::size_t end = scan::find_line_end(buffer_.data(), pos_, len_);
    if (end == len_) {
      pos_ = len_;
      continue;
    }
    pos_ = end + 1;
    if (buffer_[end] == kCr && !at_end() && buffer_[pos_] == kLf) {
      ++pos_;
    }
    return;
  }
}

FailureCode read_translation_table(TextReader& reader,
                                   std::span<std::uint8_t, kTranslateTableSize> table) {
  for (auto& entry : table) {
    const std::int32_t value = reader.read_text_number();
    reader.skip_text_line();
    if (reader.failure() != code::kNone) {
      return reader.failure();
    }
    // The value's low 8 bits, as its two's-complement form gives them.
    entry = static_cast<std::uint8_t>(value);
  }
  return code::kNone;
}

}  // namespace cnfconv
