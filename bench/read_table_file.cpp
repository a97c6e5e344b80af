// Reads the translation table of a real file the way the program does.
//   read_table_file FILE          the program's own reader of BRAXEL.XLT:
//                                 POSIX files and its fixed buffer
//   read_table_file FILE BYTES    the same reader through a buffer of BYTES
//                                 (at most 1 MiB), to compare sizes
// The exit status is the failure code, or 1 when the file does not open.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "conversion/byte_source.h"
#include "conversion/records.h"
#include "conversion/session.h"
#include "conversion/translation_table.h"
#include "conversion/translation_table_file.h"
#include "platform/linux/posix_folder.h"

namespace {

using namespace cnfconv;

// The file stands in for BRAXEL.XLT, whatever its name.
class OneFile final : public FileSystem {
 public:
  explicit OneFile(const char* path) : path_(path) {}
  OpenResult open_read(std::string_view) override { return files_.open_read(path_); }
  OpenResult create(std::string_view, const DistinctFrom&) override {
    return {-1, code::kAccessDenied};
  }
  TransferResult read_some(FileHandle file, std::span<std::uint8_t> buffer) override {
    return files_.read_some(file, buffer);
  }
  TransferResult write(FileHandle file, std::span<const std::uint8_t> bytes) override {
    return files_.write(file, bytes);
  }
  FailureCode close(FileHandle file) override { return files_.close(file); }

 private:
  std::string path_;
  platform::PosixFolder files_{"."};
};

class NoConsole final : public Console {
 public:
  void prepare() override {}
  void write(std::span<const std::uint8_t>) override {}
  std::optional<std::uint8_t> read_key() override { return std::nullopt; }
  bool break_requested() const override { return false; }
  void discard_typeahead() override {}
  void release() override {}
};

class NoReport final : public ReportSink {
 public:
  void report(std::string_view) override {}
};

int program_reader(const char* path) {
  OneFile files(path);
  NoConsole console;
  NoReport report;
  Session session(console, report);
  static std::array<std::uint8_t, kTranslationBufferSize> buffer;
  TranslationTableFile table(files, session, buffer);
  CnfRecord31a record{};
  try {
    if (!table.open()) {
      return 1;
    }
    table.read(record);
    table.close();
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return 0;
}

// Not on the heap: a large heap block would be a mapping of its own, which
// the program's buffer never is.
std::array<std::uint8_t, std::size_t{1} << 20> g_buffer;

int sized_reader(const char* path, std::size_t size) {
  platform::PosixFolder files(".");
  const OpenResult opened = files.open_read(path);
  if (opened.failure != code::kNone || size == 0 || size > g_buffer.size()) {
    return 1;
  }
  FileByteSource source(files, opened.handle);
  TextReader reader(source, std::span(g_buffer).first(size));
  std::array<std::uint8_t, kTranslateTableSize> entries{};
  const FailureCode failure = read_translation_table(reader, entries);
  (void)files.close(opened.handle);
  return failure;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    (void)std::fputs("usage: read_table_file FILE [BUFFER_BYTES]\n", stderr);
    return 2;
  }
  return argc == 2 ? program_reader(argv[1])
                   : sized_reader(argv[1], std::strtoull(argv[2], nullptr, 10));
}
