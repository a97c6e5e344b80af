#include "conversion/translation_table_file.h"

#include "conversion/byte_source.h"
#include "conversion/dialogue.h"

namespace cnfconv {

void TranslationTableFile::OpenTranslationTableFile() {
  const OpenResult opened = files_.open_read(text::kTableFileName);
  if (opened.failure != code::kNone) {
    // The failure is handled here, whatever it was, and never reported.
    session_.set_pending(code::kNone);
    session_.show("", CheckSite::kTableAbortSpacer);
    session_.show(text::kXltMissing, CheckSite::kTableAbortMessage);
    session_.end(status::kTableNotOpened);
  }
  handle_ = opened.handle;
}

void TranslationTableFile::ReadTranslationTable(CnfRecord31a& record) {
  FileByteSource source(files_, handle_);
  TextReader reader(source, buffer_);
  session_.set_pending(cnfconv::ReadTranslationTable(reader, input_translate_table(record)));
  session_.check(CheckSite::kTableEntryRead);
}

// Whatever the close reports is no concern of the run: the file was only read.
void TranslationTableFile::CloseTranslationTableFile() { (void)files_.close(handle_); }

}  // namespace cnfconv
