#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace cnfconv::fuzz {

// Runs the whole conversion in memory as a fuzz input describes it and
// gives "" when everything holds, else what broke.
//
// The input, front to back: the keys (a count byte, then the keys); when a
// break arrives (a kind byte: none, at a key read, after a console write,
// at a file call; then a position byte); one failing file operation (its
// kind, the file, the code, the bytes it still moves, which call of that
// kind); the medium's capacity; what stands as NEW.CNF; BRAXEL.CNF (kind,
// length, the bytes of both places of a version text); BRAXEL.XLT (kind,
// then the rest of the input is its content).
//
// What must hold, besides that nothing crashes: the exit status is 0, 1,
// 255 or a failure code; the old files are never created or written;
// NEW.CNF is untouched before its create, empty from it to the write, and
// as long as the write made it; the screen is the writes of the run's path
// from the first, then nothing, the abort message, or "^C" for a break;
// status 255 comes exactly when a break was requested; standard output
// holds nothing or one report whose code is the status, and the report
// starts on a line of its own; a completed run leaves the new record that
// the old files give.
std::string check_run(std::span<const std::uint8_t> input);

}  // namespace cnfconv::fuzz
