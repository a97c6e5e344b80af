#include "conversion/folder.h"

namespace cnfconv {
namespace {

constexpr std::string_view kNotHere = "not possible on this system";

Change refused() { return {Change::Failure::kFailed, std::string(kNotHere), code::kAccessDenied}; }

}  // namespace

CreatePrediction refused_as_other_name(std::string_view file) {
  std::string reason = "another name of ";
  reason += file;
  return {CreatePrediction::Way::kRefused, code::kAccessDenied, std::move(reason), {}};
}

Change Folder::lock(std::chrono::milliseconds /*wait*/) { return refused(); }

MadeFile Folder::make_file(std::string_view /*name*/, const ReadFile& /*like*/) {
  return {-1, {}, refused()};
}

TransferResult Folder::write_made(FileHandle /*file*/, std::span<const std::uint8_t> /*bytes*/) {
  return {0, code::kAccessDenied, false};
}

Change Folder::sync_made(FileHandle /*file*/) { return refused(); }
Change Folder::close_made(FileHandle /*file*/) { return refused(); }
// A port without second names keeps the old record by a copy.
Change Folder::link(const Named& /*existing*/, std::string_view /*name*/) {
  return {Change::Failure::kNoHardLinks, std::string(kNotHere), code::kAccessDenied};
}
Change Folder::rename(const Named& /*from*/, std::string_view /*to*/) { return refused(); }
Change Folder::replace(const Named& /*from*/, const Named& /*to*/) { return refused(); }
Change Folder::remove(const Named& /*name*/) { return refused(); }
Change Folder::sync() { return refused(); }
std::optional<std::uint64_t> Folder::file_system() { return std::nullopt; }
Change Folder::sync_file_system() { return refused(); }
Change Folder::foresee_make(std::string_view /*name*/) { return refused(); }
Change Folder::foresee_link(const Named& /*existing*/, std::string_view /*name*/) {
  return {Change::Failure::kNoHardLinks, std::string(kNotHere), code::kAccessDenied};
}
Change Folder::foresee_rename(const Named& /*from*/, std::string_view /*to*/) { return refused(); }
Change Folder::foresee_replace(const Named& /*from*/, const Named& /*to*/) { return refused(); }
Change Folder::foresee_remove(const Named& /*name*/) { return refused(); }
Change Folder::foresee_sync() { return refused(); }
std::unique_ptr<FolderListing> Folder::list() { return nullptr; }
std::unique_ptr<Folder> Folder::subfolder(std::string_view /*name*/) { return nullptr; }

}  // namespace cnfconv
