/*
 * Supplies the end-to-end tests with both sides of a comparison: input files and options for a
 * real run, and the bytes and screens it should give.
 */
#include "e2e/sample_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/expected_run.h"

namespace cnfconv::e2e {
namespace {

const std::filesystem::path kSamples = CNFCONV_SAMPLES_DIR;

}  // namespace

void copy_sample(const ScratchFolder& folder, const std::string& sample) {
  for (const auto& entry : std::filesystem::directory_iterator(kSamples / sample)) {
    // The prefix leaves out expected-NEW.CNF, which lies in the same sample directory.
    if (entry.path().filename().string().starts_with("BRAXEL.")) {
      folder.copy_from(entry.path());
    }
  }
}

std::string expected_new(const std::string& sample) {
  // Binary mode keeps every byte as stored; a file that cannot be opened gives an empty string.
  std::ifstream in(kSamples / sample / "expected-NEW.CNF", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string menu_lines() { return plain_lines(testing::kMenu); }

std::string converted_lines(char key, const std::string& version) {
  return plain_lines(testing::screen_through(key, testing::kReminder, version));
}

SpawnOptions in_folder(const ScratchFolder& folder,
                       const std::function<void(SpawnOptions&)>& change) {
  SpawnOptions options;
  options.folder = folder.path();
  // Calling an empty std::function, the default here, would throw.
  if (change) {
    change(options);
  }
  return options;
}

}  // namespace cnfconv::e2e
