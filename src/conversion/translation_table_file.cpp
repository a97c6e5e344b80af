#include "conversion/translation_table_file.h"

#include "conversion/byte_source.h"
#include "conversion/dialogue.h"

namespace cnfconv {

bool TranslationTableFile::open() {
  const OpenResult opened = files_.open_read(text::kTableFileName);
  handle_ = opened.handle;
  return opened.failure == code::kNone;
}

void TranslationTableFile::read(CnfRecord31a& record) {
  FileByteSource source(files_, handle_);
  TextReader reader(source, buffer_);
  session_.set_pending(read_translation_table(reader, input_translate_table(record)));
  session_.check(CheckSite::kTableEntryRead);
}

// Whatever the close reports is no concern of the run: the file was only read.
void TranslationTableFile::close() { (void)files_.close(handle_); }

}  // namespace cnfconv
