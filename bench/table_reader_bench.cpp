// The translation table reader in-process, on generated tables held in
// memory, so that neither the disk nor the system calls are measured; and
// beside it, on the same tables, the work `wc -l` does with a file.

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "conversion/translation_table.h"
#include "table_shapes.h"

namespace cnfconv::bench {
namespace {

// Keeps a reference to the table, not a copy, so the vector must outlive the source. The position
// only moves forward, which is why each iteration of a benchmark builds a new source to read from
// the first byte again.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(const std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
  TransferResult read(std::span<std::uint8_t> buffer) override {
    // At the end of the table this is 0, and a count of 0 without a failure is the sign of the end
    // that the loop in wc_l() stops on.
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

// Every small table is kept, and one large one at a time: the repetitions
// of the benchmarks are interleaved.
const std::vector<std::uint8_t>& table_of(Shape shape, std::size_t size) {
  constexpr std::size_t kLarge = std::size_t{16} << 20;
  // A map leaves its other elements in place when one is added or erased, so a reference to a
  // small table stays good for the whole run. One to a large table lasts only until a large table
  // of another key is asked for.
  static std::map<std::pair<Shape, std::size_t>, std::vector<std::uint8_t>> held;
  const auto key = std::make_pair(shape, size);
  if (const auto found = held.find(key); found != held.end()) {
    return found->second;
  }
  // Of the sizes used here only 256 MiB reaches this limit. The old table goes before the new one
  // is built, so two of them are never held together.
  if (size >= kLarge) {
    std::erase_if(held, [&](const auto& entry) { return entry.first.second >= kLarge; });
  }
  return held.emplace(key, make_table(shape, size)).first->second;
}

void read_table(benchmark::State& state, Shape shape, std::size_t size) {
  const std::vector<std::uint8_t>& text = table_of(shape, size);
  std::array<std::uint8_t, kTranslationBufferSize> buffer{};
  std::array<std::uint8_t, kTranslateTableSize> entries{};
  for (auto iteration : state) {
    (void)iteration;
    MemorySource source(text);
    TextReader reader(source, buffer);
    const FailureCode failure = read_translation_table(reader, entries);
    benchmark::DoNotOptimize(entries.data());
    // The speed is worked out from the full size for each iteration, so a reader that stopped
    // early would seem faster than it is. The position must therefore be at the end of the table.
    if (failure != code::kNone || source.position() != text.size()) {
      state.SkipWithError("the table did not read to its end without failure");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(size));
}

// GNU wc reads a file 16320 bytes at a time, and with AVX2 in the CPU it
// counts the LF bytes 32 at a time.
constexpr std::size_t kWcReadSize = 16320;

#if defined(__x86_64__)
// Compiled for AVX2 whatever the flags of the rest, so the caller must first make sure that the
// CPU has it.
__attribute__((target("avx2"))) std::size_t count_lf_avx2(const std::uint8_t* p, std::size_t n) {
  const __m256i lf = _mm256_set1_epi8('\n');
  std::size_t lines = 0;
  std::size_t i = 0;
  while (n - i >= 32) {
    // A byte of `counts` counts at most 255 before the sum is taken.
    const std::size_t end = i + std::min<std::size_t>((n - i) / 32, 255) * 32;
    __m256i counts = _mm256_setzero_si256();
    for (; i < end; i += 32) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i));
      // An equal byte compares as 0xFF, which is -1, so subtracting it adds 1 to the count in that
      // place.
      counts = _mm256_sub_epi8(counts, _mm256_cmpeq_epi8(bytes, lf));
    }
    // The sum of differences from zero adds each group of eight byte counts into a 64-bit lane, at
    // most 8 * 255 = 2040.
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    lines +=
        static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                 _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
  }
  return lines + static_cast<std::size_t>(std::count(p + i, p + n, '\n'));
}
#endif

std::size_t count_lf(const std::uint8_t* p, std::size_t n) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx2")) {
    return count_lf_avx2(p, n);
  }
#endif
  return static_cast<std::size_t>(std::count(p, p + n, '\n'));
}

void wc_l(benchmark::State& state, Shape shape, std::size_t size) {
  const std::vector<std::uint8_t>& text = table_of(shape, size);
  std::array<std::uint8_t, kWcReadSize> buffer{};
  for (auto iteration : state) {
    (void)iteration;
    MemorySource source(text);
    std::size_t lines = 0;
    for (TransferResult got = source.read(buffer); got.count > 0; got = source.read(buffer)) {
      lines += count_lf(buffer.data(), got.count);
    }
    benchmark::DoNotOptimize(lines);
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
      const std::string name = std::string(shape_name(shape)) + "/" + std::string(size.name);
      // The names join shape and size, as in read_table/spaces/1KiB, and wc_l/spaces/1KiB is its
      // counterpart on the same table.
      benchmark::RegisterBenchmark(("read_table/" + name).c_str(), read_table, shape, size.bytes)
          ->Unit(benchmark::kMicrosecond);
      benchmark::RegisterBenchmark(("wc_l/" + name).c_str(), wc_l, shape, size.bytes)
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
