#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "conversion/byte_source.h"
#include "conversion/failure_code.h"
#include "conversion/records.h"

namespace cnfconv {

// The size of the reader's one buffer.  Any size of at least 1 gives the
// same entries.  Reading a large file from the page cache, 64 KiB is where
// the time stops falling: a 256 MiB table takes about 1.4 times as long
// through 16 KiB and 1.2 times through 32 KiB, and no larger buffer was
// faster by more than a few per cent (bench/README.md).
inline constexpr std::size_t kTranslationBufferSize = std::size_t{64} * 1024;

// Only the first 32 characters of a token are kept and converted.
inline constexpr std::size_t kMaxTokenChars = 32;

// The value of a token of 1 to 32 characters (ParseTextNumber): optional
// sign, then decimal digits or '$' and hexadecimal digits.  Nothing for an
// invalid token.
std::optional<std::int32_t> parse_text_number(std::span<const std::uint8_t> token);

// A place in the text: lines end at CR, CR LF or a lone LF, as the reader
// has them; the column counts bytes.  Both count from 1.
struct TextPlace {
  std::uint64_t line = 0;
  std::uint64_t column = 0;
  bool operator==(const TextPlace&) const = default;
};

// Reads numbers and skips lines of the translation table text, front to
// back through a caller's buffer.  The content ends at the first 0x1A or
// at the physical end; a read failure is kept and ends the content too.
class TextReader {
 public:
  TextReader(ByteSource& source, std::span<std::uint8_t> buffer);

  // The next number (ReadTextNumber): 0 at the end of the content, and 0
  // with failure() set for an invalid token.  Does nothing while a failure
  // is pending.
  std::int32_t read_text_number();
  // Consumes the rest of the line and its line end, CR, CR LF or LF
  // (SkipTextLine).  Does nothing while a failure is pending.
  void skip_text_line();

  [[nodiscard]] FailureCode failure() const { return failure_; }

  // Where the text's tokens stand, for a caller that points at them
  // (cnfcheck); none of this changes what is read.  The place of each
  // token read is noted in `places`, in order, as far as it reaches.
  void note_token_places(std::span<TextPlace> places) { token_places_ = places; }
  // The end-of-file mark that ended the content, if one did: its offset
  // from the start of the text, and its place when places are noted.
  [[nodiscard]] std::optional<std::uint64_t> mark_offset() const { return mark_offset_; }
  [[nodiscard]] std::optional<TextPlace> mark_place();
  // How many tokens have been read, an invalid one included.
  [[nodiscard]] std::size_t tokens() const { return tokens_; }
  // The characters kept of the token that failed as a number.
  [[nodiscard]] std::span<const std::uint8_t> invalid_token() const {
    return std::span<const std::uint8_t>(invalid_token_).first(invalid_token_size_);
  }

 private:
  // Makes at least one byte available; false at the end of the content.
  // Sets skipped_ when zeros were passed over on the way.
  bool fill();
  [[nodiscard]] bool at_end() { return pos_ == len_ && !fill(); }
  // Counts the line ends among the buffer's bytes up to `end`, for places.
  void count_lines_to(std::size_t end);

  ByteSource& source_;
  std::span<std::uint8_t> buffer_;
  std::size_t pos_ = 0;
  std::size_t len_ = 0;
  bool ended_ = false;  // the end-of-file mark, the physical end or a failure
  FailureCode deferred_failure_ = code::kNone;
  FailureCode failure_ = code::kNone;
  std::uint64_t base_ = 0;  // the offset of buffer_[0] in the text
  bool skipped_ = false;    // the last fill passed over zeros before its bytes
  std::optional<std::uint64_t> mark_offset_;
  std::span<TextPlace> token_places_;
  std::size_t tokens_ = 0;
  // The line ends counted so far, for places: up to buffer_[counted_].
  std::size_t counted_ = 0;
  std::uint64_t line_ = 1;
  std::uint64_t line_start_ = 0;  // the offset of the line's first byte
  bool after_cr_ = false;
  std::array<std::uint8_t, kMaxTokenChars> invalid_token_{};
  std::size_t invalid_token_size_ = 0;
};

// Reads the 256 entries into the table (the reading of
// ReadTranslationTable), entry k from the first token of the (k+1)-th line
// that holds one, stored by its low 8 bits.  Stops at the first failure,
// with entry k and the rest of its line untouched, and gives the failure
// code, or 0 when all 256 entries were stored.
FailureCode read_translation_table(TextReader& reader,
                                   std::span<std::uint8_t, kTranslateTableSize> table);

}  // namespace cnfconv
