#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cnfconv {

// The length of the UTF-8 sequence that starts at text[at], or 0 if no
// valid one does.
std::size_t utf8_length(std::string_view text, std::size_t at);

// The code point of the valid UTF-8 sequence of `length` bytes at text[at].
std::uint32_t code_point(std::string_view text, std::size_t at, std::size_t length);

// Whether a terminal shows the character as itself: no control (C0, DEL,
// C1), and none of the invisible characters that format the text or turn
// the order of what follows around.
bool shown_as_itself(std::uint32_t c);

// A file name (or any text from outside: a link's target, an argument) as
// it can be shown on a terminal and read back without doubt, quoted as
// the GNU tools quote names for the shell: in single quotes, a quote as
// $'\'', and every byte that is no printable character as $'\n', $'\t' or
// $'\033', outside the quotes.  Unless `always`, a name of nothing but
// letters, digits and -_./:,+%@ stays as it is.  `utf8`: the terminal
// shows UTF-8, so printable characters beyond ASCII stand as themselves.
std::string quote_name(std::string_view name, bool utf8, bool always = false);

// How a program shows names: quoted so that its platform's shell reads each
// back as it is, and a folder's file named as that platform names it.  The
// platform layer gives the programs theirs (platform/program_output.h).
class NameStyle {
 public:
  NameStyle() = default;
  NameStyle(const NameStyle&) = delete;
  NameStyle& operator=(const NameStyle&) = delete;
  virtual ~NameStyle() = default;
  // The name as the shell reads it back; with `always`, quoted even where
  // the shell would take it as it is.
  virtual std::string quote(std::string_view name, bool always) const = 0;
  // The path of `name` in `folder`, the folder kept as it was given.
  virtual std::string join(std::string_view folder, std::string_view name) const = 0;
};

// Names for a POSIX shell: quoted by quote_name, joined with '/'.
class PosixNames final : public NameStyle {
 public:
  explicit PosixNames(bool utf8) : utf8_(utf8) {}
  std::string quote(std::string_view name, bool always) const override {
    return quote_name(name, utf8_, always);
  }
  std::string join(std::string_view folder, std::string_view name) const override;

 private:
  bool utf8_;
};

}  // namespace cnfconv
