/*
 * Reads the table in three layers: ByteByByte looks at one position and notes how far it got,
 * Reference builds numbers and line skips from that, and reference_table repeats the pair for each
 * entry. Looking and consuming are separate steps, so last_examined grows only when a rule needs
 * the next byte. The first failure stops the reading and stays in the result.
 */
#include "table_reference.h"

#include <optional>
#include <vector>

namespace cnfconv::fuzz {
namespace {

constexpr std::uint8_t kMark = 0x1A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kLf = 0x0A;
// Further characters of a token are consumed but dropped: 31 zeros followed by "15" read as 1.
constexpr std::size_t kKeptChars = 32;
// The code of a token that is not a number, from the reader's documented
// behaviour rather than the program's own constant.
constexpr FailureCode kNotANumber = 106;

// CR and LF count as blanks too, so the search for a number runs over empty lines.
bool is_blank(std::uint8_t b) { return b <= 0x20 && b != kMark; }

int digit_value(std::uint8_t c, int base) {
  // 99 lies above both bases, so a character that is no digit falls out in the same test as 'A' in
  // base 10.
  int v = 99;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  }
  return v < base ? v : -1;
}

// The token's value by the two number forms, computed in 64 bits.
std::optional<std::int32_t> parse(const std::vector<std::uint8_t>& token) {
  // The token must hold at least one character; read_number calls this only after seeing a byte
  // that is not blank.
  std::size_t i = 0;
  const bool negative = token[0] == '-';
  if (token[0] == '+' || token[0] == '-') {
    ++i;
  }
  int base = 10;
  if (i < token.size() && token[i] == '$') {
    base = 16;
    ++i;
  }
  // A sign, a "$" or both without a digit are no number.
  if (i == token.size()) {
    return std::nullopt;
  }
  // Hexadecimal may fill all 32 bits, so "$FFFFFFFF" gives -1, while decimal stops at 2147483647
  // with either sign, so "-2147483648" is no number.
  const std::uint64_t limit = base == 16 ? 0xFFFFFFFFULL : 0x7FFFFFFFULL;
  std::uint64_t magnitude = 0;
  for (; i < token.size(); ++i) {
    const int d = digit_value(token[i], base);
    if (d < 0) {
      return std::nullopt;
    }
    magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
    // Testing after each digit keeps the magnitude within 32 bits before the next multiplication,
    // which therefore cannot overflow 64 bits.
    if (magnitude > limit) {
      return std::nullopt;
    }
  }
  // Negation is two's complement: "-1" becomes 0xFFFFFFFF, and "-0" gives 0x100000000, which the
  // cast cuts to 0.
  const auto bits = static_cast<std::uint32_t>(negative ? (0x100000000ULL - magnitude) : magnitude);
  return static_cast<std::int32_t>(bits);
}

class ByteByByte {
 public:
  explicit ByteByByte(const TableSourceView& view) : view_(view) {}

  enum class Next { kByte, kEnd, kFailure };

  Next look() {
    // The position counts as examined even when it holds the end or the failure.
    last_ = pos_ > last_ ? pos_ : last_;
    if (pos_ < view_.limit) {
      return view_.text[pos_] == kMark ? Next::kEnd : Next::kByte;
    }
    return view_.failure != code::kNone ? Next::kFailure : Next::kEnd;
  }
  [[nodiscard]] std::uint8_t byte() const { return view_.text[pos_]; }
  void consume() { ++pos_; }
  [[nodiscard]] std::size_t last_examined() const { return last_; }
  [[nodiscard]] FailureCode read_failure() const { return view_.failure; }

 private:
  const TableSourceView& view_;
  std::size_t pos_ = 0;
  std::size_t last_ = 0;
};

class Reference {
 public:
  explicit Reference(const TableSourceView& view) : in_(view) {}

  std::int32_t read_number() {
    while (in_.look() == ByteByByte::Next::kByte && is_blank(in_.byte())) {
      in_.consume();
    }
    const ByteByByte::Next first = in_.look();
    if (first != ByteByByte::Next::kByte) {
      // The end of the content is no failure and gives 0, so a table of 10 lines leaves entries 10
      // to 255 at 0.
      failure_ = first == ByteByByte::Next::kFailure ? in_.read_failure() : failure_;
      return 0;
    }
    std::vector<std::uint8_t> token;
    while (in_.look() == ByteByByte::Next::kByte && !is_blank(in_.byte())) {
      if (token.size() < kKeptChars) {
        token.push_back(in_.byte());
      }
      in_.consume();
    }
    // A failing read right behind the token wins over its value and over kNotANumber, since the
    // token may be incomplete.
    if (in_.look() == ByteByByte::Next::kFailure) {
      failure_ = in_.read_failure();
      return 0;
    }
    const auto value = parse(token);
    if (!value) {
      failure_ = kNotANumber;
      return 0;
    }
    return *value;
  }

  void skip_line() {
    for (;;) {
      const ByteByByte::Next next = in_.look();
      if (next != ByteByByte::Next::kByte) {
        failure_ = next == ByteByByte::Next::kFailure ? in_.read_failure() : failure_;
        return;
      }
      const std::uint8_t c = in_.byte();
      in_.consume();
      if (c == kCr) {
        // Only a look behind the CR tells whether an LF belongs to it, so a failure there still
        // fails this line.
        const ByteByByte::Next after = in_.look();
        if (after == ByteByByte::Next::kByte && in_.byte() == kLf) {
          in_.consume();
        } else if (after == ByteByByte::Next::kFailure) {
          failure_ = in_.read_failure();
        }
        return;
      }
      if (c == kLf) {
        return;
      }
    }
  }

  [[nodiscard]] FailureCode failure() const { return failure_; }
  [[nodiscard]] std::size_t last_examined() const { return in_.last_examined(); }

 private:
  ByteByByte in_;
  FailureCode failure_ = code::kNone;
};

}  // namespace

ReferenceTable reference_table(const TableSourceView& view, std::uint8_t unset) {
  ReferenceTable out;
  out.entries.fill(unset);
  Reference reading(view);
  for (std::uint8_t& entry : out.entries) {
    const std::int32_t value = reading.read_number();
    if (reading.failure() == code::kNone) {
      reading.skip_line();
    }
    if (reading.failure() != code::kNone) {
      out.failure = reading.failure();
      break;
    }
    // An entry is stored only once its line is skipped without failure. The low byte is kept: -1
    // gives 255, 300 gives 44.
    entry = static_cast<std::uint8_t>(value);
  }
  out.last_examined = reading.last_examined();
  return out;
}

}  // namespace cnfconv::fuzz
