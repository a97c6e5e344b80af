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

Change Folder::lock() { return refused(); }

MadeFile Folder::make_file(std::string_view /*name*/, std::string_view /*like*/) {
  return {-1, {}, refused()};
}

TransferResult Folder::write_made(FileHandle /*file*/, std::span<const std::uint8_t> /*bytes*/) {
  return {0, code::kAccessDenied, false};
}

Change Folder::sync_made(FileHandle /*file*/) { return refused(); }
Change Folder::close_made(FileHandle /*file*/) { return refused(); }
Change Folder::link(std::string_view /*existing*/, std::string_view /*name*/) { return refused(); }

Change Folder::rename(std::string_view /*from*/, std::string_view /*to*/, bool /*replace*/) {
  return refused();
}

Change Folder::remove(std::string_view /*name*/, const FileId& /*id*/) { return refused(); }
Change Folder::sync() { return refused(); }
std::unique_ptr<FolderListing> Folder::list() { return nullptr; }
std::unique_ptr<Folder> Folder::subfolder(std::string_view /*name*/) { return nullptr; }

}  // namespace cnfconv
