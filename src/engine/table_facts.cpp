#include "engine/table_facts.h"

#include <algorithm>
#include <array>
#include <vector>

#include "conversion/byte_source.h"
#include "conversion/records.h"
#include "conversion/translation_table.h"

namespace cnfconv::check {
namespace {

// The file's bytes for the reader; a hole of a sparse file is passed over
// as the zeros it reads as, so the time taken goes with the data the file
// holds.
class FileBytes final : public ByteSource {
 public:
  explicit FileBytes(const ReadFile& file) : file_(file) {}
  TransferResult read(std::span<std::uint8_t> buffer) override { return file_.read_some(buffer); }
  std::uint64_t skip_zeros() override { return file_.skip_hole(); }

 private:
  const ReadFile& file_;
};

}  // namespace

TableFacts table_facts(Folder& folder, std::string_view name) {
  TableFacts facts;
  OpenPrediction opened = folder.foresee_open(name);
  facts.open_failure = opened.failure;
  if (opened.way != OpenPrediction::Way::kOpened) {
    return facts;
  }
  facts.read = true;
  FileBytes source(opened.file);
  std::vector<std::uint8_t> buffer(kTranslationBufferSize);
  TextReader reader(source, buffer);
  // The places of the 256 entries, and of a first token behind them.
  std::array<TextPlace, kTranslateTableSize + 1> places{};
  reader.note_token_places(places);
  const FailureCode failure = read_translation_table(reader, facts.values);
  const std::size_t tokens = std::min(reader.tokens(), kTranslateTableSize);
  if (failure == code::kInvalidNumber) {
    facts.entries = tokens - 1;
    const auto token = reader.invalid_token();
    facts.invalid_token.assign(token.begin(), token.end());
    facts.invalid = places[tokens - 1];
  } else {
    facts.read_failure = failure;
    facts.entries = tokens;
  }
  if (facts.entries > 0) {
    facts.first_entry = places[0];
    facts.last_entry = places[facts.entries - 1];
  }
  if (failure != code::kNone) {
    return facts;
  }
  if (tokens < kTranslateTableSize) {
    if (const auto mark = reader.mark_offset(); mark) {
      facts.mark = reader.mark_place();
      facts.behind_mark = opened.file.size() - *mark - 1;
    }
  } else if (reader.read_text_number(), reader.tokens() > kTranslateTableSize) {
    // The reader stops behind the line of entry 255; a token after that
    // stands on the first line that is never read.
    facts.unread_from_line = places[kTranslateTableSize].line;
  }
  return facts;
}

}  // namespace cnfconv::check
