#pragma once

#include <array>
#include <cstdint>

#include "conversion/file_system.h"
#include "conversion/records.h"
#include "conversion/session.h"
#include "conversion/translation_table.h"

namespace cnfconv {

// The translation table file "BRAXEL.XLT", read for a release 2.0 to 2.3
// source only.
class TranslationTableFile {
 public:
  TranslationTableFile(FileSystem& files, Session& session) : files_(files), session_(session) {}

  // Opens the file; when it cannot be opened, for whatever reason, shows
  // the abort message and ends the run with status 1.
  void OpenTranslationTableFile();
  // Fills the input translate table of the record, or ends the run through
  // the failure check.
  void ReadTranslationTable(CnfRecord31a& record);
  // Releases the file; checks nothing.
  void CloseTranslationTableFile();

 private:
  FileSystem& files_;
  Session& session_;
  FileHandle handle_ = -1;
  std::array<std::uint8_t, kTranslationBufferSize> buffer_{};
};

}  // namespace cnfconv
