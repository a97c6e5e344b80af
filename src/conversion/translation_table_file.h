#pragma once

#include <cstdint>
#include <span>

#include "conversion/file_system.h"
#include "conversion/records.h"
#include "conversion/session.h"
#include "conversion/translation_table.h"

namespace cnfconv {

// The translation table file "BRAXEL.XLT", read for a release 2.0 to 2.3
// source only.
class TranslationTableFile {
 public:
  // `buffer` is the reader's one buffer, of any size of at least 1 byte.
  TranslationTableFile(FileSystem& files, Session& session, std::span<std::uint8_t> buffer)
      : files_(files), session_(session), buffer_(buffer) {}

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
  std::span<std::uint8_t> buffer_;
  FileHandle handle_ = -1;
};

}  // namespace cnfconv
