/*
 * Decodes the input into one source description, works out the reference result once, then runs
 * the buffered reader over a fresh scripted source for each buffer size. The failure code, the
 * entries and the source's log of reads are each held against that one reference. The first
 * difference ends the check and is returned with the buffer size in front.
 */
#include "table_check.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "conversion/translation_table.h"
#include "failure_codes.h"
#include "input_bytes.h"
#include "table_reference.h"

namespace cnfconv::fuzz {
namespace {

constexpr std::uint8_t kUnset = 0xEE;
// A buffer of 1 forces a refill at every byte, so tokens and CR LF pairs are split between reads.
constexpr std::array<std::size_t, 4> kBufferSizes = {1, 7, 128, kTranslationBufferSize};

enum class FailureMode : std::uint8_t { kNone, kOwnRead, kWithLastBytes };

struct ReadLog {
  std::size_t offset;
  std::size_t asked;
  TransferResult result;
};

// Hands out the view's bytes, at most `chunk` a read, and fails at its limit.
class ScriptedSource final : public ByteSource {
 public:
  // The view is kept by reference and must outlive the source.
  ScriptedSource(const TableSourceView& view, std::size_t chunk, FailureMode mode)
      : view_(view), chunk_(chunk), mode_(mode) {}

  TransferResult read(std::span<std::uint8_t> buffer) override {
    const std::size_t start = pos_;
    // The smallest of the three bounds wins: with limit 10, chunk 4 and a buffer of 7 the reads
    // give 4, 4, 2, then 0 bytes. pos_ never passes the limit, so the subtraction cannot wrap.
    const std::size_t n = std::min({buffer.size(), chunk_, view_.limit - pos_});
    std::copy_n(view_.text.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    TransferResult result{n, code::kNone};
    // In that example kWithLastBytes reports the failure with the read of 2 bytes, kOwnRead with
    // the read of 0 behind it. At limit 0 both fail on the first read.
    if (view_.failure != code::kNone && pos_ == view_.limit &&
        (n == 0 || mode_ == FailureMode::kWithLastBytes)) {
      result.failure = view_.failure;
    }
    log.push_back({start, buffer.size(), result});
    return result;
  }

  std::vector<ReadLog> log;

 private:
  const TableSourceView& view_;
  std::size_t chunk_;
  FailureMode mode_;
  std::size_t pos_ = 0;
};

std::string hex(std::uint8_t b) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  return {kDigits[b >> 4], kDigits[b & 0xF]};
}

std::string describe(const std::array<std::uint8_t, kTranslateTableSize>& got,
                     const std::array<std::uint8_t, kTranslateTableSize>& want) {
  for (std::size_t k = 0; k < got.size(); ++k) {
    if (got[k] != want[k]) {
      return "entry " + std::to_string(k) + " is " + hex(got[k]) + ", not " + hex(want[k]);
    }
  }
  return "";
}

std::string check_reads(const std::vector<ReadLog>& log, std::size_t last_examined) {
  for (std::size_t i = 0; i < log.size(); ++i) {
    const ReadLog& r = log[i];
    const std::string which = "read " + std::to_string(i) + " at " + std::to_string(r.offset);
    if (r.asked == 0) {
      return which + " asks for no bytes";
    }
    // A start equal to last_examined is allowed, because that offset may be the physical end: 10
    // bytes without an end mark need a read at offset 10 to learn that nothing follows.
    if (r.offset > last_examined) {
      return which + " lies behind the last byte needed, " + std::to_string(last_examined);
    }
    const bool final_read = r.result.failure != code::kNone || r.result.count == 0;
    if (final_read && i + 1 != log.size()) {
      return which + " ended the content, yet the reader read again";
    }
  }
  return "";
}

}  // namespace

std::string check_table_reader(std::span<const std::uint8_t> input) {
  InputBytes in(input);
  const std::uint8_t chunk_pick = in.byte();
  const auto mode = static_cast<FailureMode>(in.byte() % 3);
  // The offset and the code are taken even in mode kNone, so the file content starts at the same
  // input byte in every mode.
  const std::uint16_t failure_at = in.word();
  const FailureCode failure = file_failure_code(in.byte());
  const std::span<const std::uint8_t> text = in.rest();

  TableSourceView view{text, text.size(), code::kNone};
  if (mode != FailureMode::kNone) {
    // An offset behind the content is pulled back to its end: 500 with 20 bytes of text fails at
    // 20.
    view.limit = std::min<std::size_t>(failure_at, text.size());
    view.failure = failure;
  }
  const std::size_t chunk = chunk_pick == 0 ? SIZE_MAX : chunk_pick;
  const ReferenceTable want = reference_table(view, kUnset);

  for (const std::size_t size : kBufferSizes) {
    const std::string where = "buffer of " + std::to_string(size) + ": ";
    std::vector<std::uint8_t> buffer(size);
    ScriptedSource source(view, chunk, mode);
    TextReader reader(source, buffer);
    std::array<std::uint8_t, kTranslateTableSize> entries{};
    entries.fill(kUnset);
    const FailureCode got = read_translation_table(reader, entries);
    if (got != want.failure) {
      return where + "failure " + std::to_string(got) + ", not " + std::to_string(want.failure);
    }
    if (reader.failure() != got) {
      return where + "the reader holds failure " + std::to_string(reader.failure());
    }
    if (std::string d = describe(entries, want.entries); !d.empty()) {
      return where + d;
    }
    if (std::string d = check_reads(source.log, want.last_examined); !d.empty()) {
      return where + d;
    }
  }
  return "";
}

}  // namespace cnfconv::fuzz
