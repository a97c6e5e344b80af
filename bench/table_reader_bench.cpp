// The translation table reader in-process, on generated tables held in
// memory, so that neither the disk nor the system calls are measured.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "conversion/translation_table.h"
#include "table_shapes.h"

namespace cnfconv::bench {
namespace {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  TransferResult read(std::span<std::uint8_t> buffer) override {
    const std::size_t n = std::min(buffer.size(), bytes_.size() - pos_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buffer.begin());
    pos_ += n;
    return {n, code::kNone};
  }
  [[nodiscard]] std::size_t position() const { return pos_; }

 private:
  const std::vector<std::uint8_t>& bytes_;
  std::size_t pos_ = 0;
};

// One table at a time: a 256 MiB one is made once for all its repetitions.
const std::vector<std::uint8_t>& table_of(Shape shape, std::size_t size) {
  static Shape held_shape{};
  static std::vector<std::uint8_t> held;
  if (held.size() != size || held_shape != shape) {
    held = make_table(shape, size);
    held_shape = shape;
  }
  return held;
}

void read_table(benchmark::State& state, Shape shape, std::size_t size) {
  const std::vector<std::uint8_t>& text = table_of(shape, size);
  std::array<std::uint8_t, kTranslationBufferSize> buffer{};
  std::array<std::uint8_t, kTranslateTableSize> entries{};
  for (auto iteration : state) {
    (void)iteration;
    MemorySource source(text);
    TextReader reader(source, buffer);
    const FailureCode failure = ReadTranslationTable(reader, entries);
    benchmark::DoNotOptimize(entries.data());
    if (failure != code::kNone || source.position() != text.size()) {
      state.SkipWithError("the table did not read to its end without failure");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

struct Size {
  const char* name;
  std::size_t bytes;
};

constexpr Size kSizes[] = {{"1KiB", std::size_t{1} << 10},
                           {"1MiB", std::size_t{1} << 20},
                           {"256MiB", std::size_t{256} << 20}};

}  // namespace
}  // namespace cnfconv::bench

int main(int argc, char** argv) {
  using namespace cnfconv::bench;
  for (const Shape shape : kShapes) {
    for (const Size& size : kSizes) {
      const std::string name =
          "read_table/" + std::string(shape_name(shape)) + "/" + std::string(size.name);
      benchmark::RegisterBenchmark(name.c_str(), read_table, shape, size.bytes)
          ->Unit(benchmark::kMicrosecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
