#include "platform/web/file_check.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "conversion/byte_source.h"
#include "conversion/conversion_choice.h"
#include "conversion/dialogue.h"
#include "conversion/records.h"
#include "conversion/run.h"
#include "conversion/translation_table.h"
#include "platform/common/cp437.h"

namespace cnfconv::platform {
namespace {

std::string bytes_text(std::size_t n) { return std::to_string(n) + (n == 1 ? " byte" : " bytes"); }

// The bytes as their glyphs, as cnfcheck writes a text between quotes: the
// bytes that act on the screen as C escapes, \ and " behind a backslash.
std::string escaped_glyphs(std::span<const std::uint8_t> bytes) {
  static constexpr std::array<std::pair<std::uint8_t, const char*>, 6> kEscapes = {{
      {kBell, "\\a"},
      {kBackspace, "\\b"},
      {kLineFeed, "\\n"},
      {kCarriageReturn, "\\r"},
      {'\\', "\\\\"},
      {'"', "\\\""},
  }};
  std::string out;
  for (const std::uint8_t byte : bytes) {
    const auto* escape = std::find_if(kEscapes.begin(), kEscapes.end(),
                                      [byte](const auto& e) { return e.first == byte; });
    if (escape != kEscapes.end()) {
      out += escape->second;
    } else {
      append_glyph_utf8(byte, out);
    }
  }
  return out;
}

// "key 1", "keys 1 and 2".
std::string keys_text(const std::string& keys) {
  std::string out = keys.size() == 1 ? "key " : "keys ";
  for (std::size_t i = 0; i < keys.size(); ++i) {
    out += i == 0 ? "" : i + 1 == keys.size() ? " and " : ", ";
    out += keys[i];
  }
  return out;
}

// The key whose record is exactly as long as the file; 0 for none.
char key_for_size(std::size_t size) {
  const auto* row =
      std::find_if(kConversionChoices.begin(), kConversionChoices.end(),
                   [size](const ConversionChoice& c) { return c.record_size == size; });
  return row == kConversionChoices.end() ? '\0' : row->key;
}

std::string cnf_lines(const MemoryFile* cnf) {
  const std::string name(text::kOldFileName);
  if (cnf == nullptr) {
    return name + ": missing\n";
  }
  const std::size_t size = cnf->bytes().size();
  std::string out = name + ": " + bytes_text(size) + ": ";
  if (const char key = key_for_size(size); key != '\0') {
    const ConversionChoice& choice = *choice_for(key);
    out += "a release " + std::string(choice.first) + " to " + std::string(choice.last) +
           " record: press " + key + "\n";
  } else {
    std::string whole;
    std::string short_of;
    for (const ConversionChoice& choice : kConversionChoices) {
      (size >= choice.record_size ? whole : short_of) += choice.key;
    }
    out += whole.empty() ? std::string("no key reads a whole record")
           : short_of.empty()
               ? keys_text(whole) + " read a whole record"
               : keys_text(whole) + (whole.size() == 1 ? " reads" : " read") + " a whole record, " +
                     keys_text(short_of) + (short_of.size() == 1 ? " does not" : " do not");
    out += ", and it matches neither release\n";
  }
  CnfRecord31a target{};
  for (const ConversionChoice& choice : kConversionChoices) {
    if (size >= choice.record_size) {
      const auto version =
          version_carry_over(std::span(cnf->bytes()).first(choice.record_size), target);
      out +=
          name + ": key " + choice.key + " reads the version \"" + escaped_glyphs(version) + "\"\n";
    }
  }
  return out;
}

// The bytes of a file for the translation table reader.
class BytesSource final : public ByteSource {
 public:
  explicit BytesSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  TransferResult read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - at_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
    at_ += n;
    return {n, code::kNone};
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

std::string entries_text(std::span<const TextPlace> at) {
  if (at.empty()) {
    return "no entries";
  }
  const auto first = std::to_string(at.front().line);
  const auto last = std::to_string(at.back().line);
  return at.size() == 1
             ? "1 entry, from line " + first
             : std::to_string(at.size()) + " entries, from lines " + first + " to " + last;
}

std::string table_lines(const MemoryFile* xlt) {
  const std::string name(text::kTableFileName);
  if (xlt == nullptr) {
    std::string keys;
    for (const ConversionChoice& choice : kConversionChoices) {
      keys += choice.reads_table ? std::string(1, choice.key) : "";
    }
    return name + ": missing; only " + keys_text(keys) + " reads it\n";
  }
  BytesSource source(xlt->bytes());
  std::vector<std::uint8_t> buffer(kTranslationBufferSize);
  TextReader reader(source, buffer);
  std::array<TextPlace, kTranslateTableSize> places{};
  reader.note_token_places(places);
  std::array<std::uint8_t, kTranslateTableSize> table{};
  const bool invalid = read_translation_table(reader, table) == code::kInvalidNumber;
  const std::size_t tokens = std::min(reader.tokens(), places.size());
  const std::size_t entries = invalid ? tokens - 1 : tokens;
  std::string out = name + ": " + bytes_text(xlt->bytes().size()) + ": " +
                    entries_text(std::span(places).first(entries));
  if (invalid) {
    const auto [line, column] = places[tokens - 1];
    const auto token = reader.invalid_token();
    out += ", then one that is not a number\n";
    out += name + ":" + std::to_string(line) + ":" + std::to_string(column) + ": '";
    out += escaped_glyphs(token);
    return out + "' is not a number\n";
  }
  if (entries < kTranslateTableSize) {
    out += "; fewer than 256 numbers: the other " + std::to_string(kTranslateTableSize - entries) +
           " entries are 0";
  }
  return out + "\n";
}

// A console that answers the menu with one key and shows nothing.  A
// second key read, which a run that took its key never makes, meets a
// break request, as the end of piped keys does.
class OneKeyConsole final : public Console {
 public:
  explicit OneKeyConsole(char key) : key_(static_cast<std::uint8_t>(key)) {}
  void prepare() override {}
  void write(std::span<const std::uint8_t>) override {}
  std::optional<std::uint8_t> read_key() override { return std::exchange(key_, std::nullopt); }
  bool break_requested() const override { return false; }
  void discard_typeahead() override { key_.reset(); }
  void release() override {}

 private:
  std::optional<std::uint8_t> key_;
};

class KeptReport final : public ReportSink {
 public:
  void report(std::string_view line) override { line_ += line; }
  [[nodiscard]] std::string line() const {
    return line_.substr(0, line_.find_last_not_of("\r\n") + 1);
  }

 private:
  std::string line_;
};

struct KeyEnd {
  bool completed;
  std::string text;
};

KeyEnd run_key(const MemoryFolder& folder, char key) {
  MemoryFolder copy(folder.files());
  OneKeyConsole console(key);
  KeptReport report;
  const int status = run_conversion(console, copy, report);
  const std::string in_status = " (status " + std::to_string(status) + ")";
  if (!report.line().empty()) {
    return {false, report.line() + in_status};
  }
  if (status == status::kDone) {
    return {true, "completed" + in_status};
  }
  if (status == status::kTableNotOpened) {
    return {false, std::string(text::kXltMissing) + in_status};
  }
  return {false, "interrupted" + in_status};
}

}  // namespace

std::string check_text(const MemoryFolder& folder) {
  const MemoryFile* cnf = folder.find(text::kOldFileName);
  std::string out = cnf_lines(cnf) + table_lines(folder.find(text::kTableFileName));
  std::array<KeyEnd, kConversionChoices.size()> ends;
  for (std::size_t i = 0; i < kConversionChoices.size(); ++i) {
    ends[i] = run_key(folder, kConversionChoices[i].key);
    out += "key " + std::string(1, kConversionChoices[i].key) + ": " + ends[i].text + "\n";
  }
  const char key = cnf == nullptr ? '\0' : key_for_size(cnf->bytes().size());
  if (key == '\0') {
    return out + (cnf == nullptr ? "does not convert: no BRAXEL.CNF to read\n"
                                 : "does not convert: BRAXEL.CNF matches neither release\n");
  }
  const KeyEnd& end = ends[static_cast<std::size_t>(choice_for(key) - kConversionChoices.begin())];
  return out +
         (end.completed
              ? "converts with key " + std::string(1, key)
              : "does not convert: key " + std::string(1, key) + " ends with " + end.text) +
         "\n";
}

}  // namespace cnfconv::platform
