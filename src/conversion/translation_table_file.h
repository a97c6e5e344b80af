#pragma once

#include <cstdint>
#include <span>

#include "conversion/file_system.h"
#include "conversion/records.h"
#include "conversion/session.h"
#include "conversion/translation_table.h"

namespace cnfconv {

// The translation table file "BRAXEL.XLT" (TranslationTableFile), read for
// a choice whose input translate table comes from it.
class TranslationTableFile {
 public:
  // `buffer` is the reader's one buffer, of any size of at least 1 byte.
  TranslationTableFile(FileSystem& files, Session& session, std::span<std::uint8_t> buffer)
      : files_(files), session_(session), buffer_(buffer) {}

  // Opens the file (OpenTranslationTableFile); false when it cannot be
  // opened, for whatever reason.  The failure is the caller's to handle,
  // and never reported.
  [[nodiscard]] bool open();
  // Fills the input translate table of the record (ReadTranslationTable),
  // or ends the run through the failure check.
  void read(CnfRecord31a& record);
  // Releases the file (CloseTranslationTableFile); checks nothing.
  void close();

 private:
  FileSystem& files_;
  Session& session_;
  std::span<std::uint8_t> buffer_;
  FileHandle handle_ = -1;
};

}  // namespace cnfconv
