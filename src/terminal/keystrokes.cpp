#include "terminal/keystrokes.h"

#include <span>

namespace cnfconv::platform {
namespace {

void emit(Keystrokes& keys, std::uint8_t c) { keys.chars[keys.count++] = c; }

void emit_key(Keystrokes& keys, const PendingSequence& sequence, bool complete) {
  if (sequence.too_long) {
    return;  // longer than any key
  }
  const EscapeKey key = key_of(std::span(sequence.bytes).first(sequence.length), complete);
  switch (key.gives) {
    case EscapeKey::Gives::kScanCode:
      emit(keys, 0);
      emit(keys, key.scan);
      break;
    case EscapeKey::Gives::kEscape:
      emit(keys, kEscape);
      break;
    case EscapeKey::Gives::kNone:
      break;
  }
}

void hold(PendingSequence& sequence, std::uint8_t byte) {
  if (sequence.length < sequence.bytes.size()) {
    sequence.bytes[sequence.length++] = byte;
  } else {
    sequence.too_long = true;
  }
}

PendingSequence begin_sequence() {
  PendingSequence sequence;
  sequence.begun = true;
  hold(sequence, kEscape);
  return sequence;
}

// A byte with no sequence begun.
void take(Assembled& out, std::uint8_t byte) {
  if (byte == kEscape) {
    out.pending = begin_sequence();
  } else {
    emit(out.keys, byte);
  }
}

// A byte for the begun sequence `out.pending`.
void continue_sequence(Assembled& out, std::uint8_t byte) {
  const Advance next = advance(out.pending.stage, byte);
  switch (next.step) {
    case Step::kMore:
      out.pending.stage = next.stage;
      hold(out.pending, byte);
      return;
    case Step::kComplete:
      hold(out.pending, byte);
      emit_key(out.keys, out.pending, true);
      out.pending = {};
      return;
    case Step::kBroken:
      emit_key(out.keys, out.pending, false);
      out.pending = {};
      take(out, byte);
      return;
    case Step::kEscapeAgain:
      // The control string is dropped; its last byte, ESC, begins anew.
      out.pending = begin_sequence();
      continue_sequence(out, byte);
      return;
  }
}

}  // namespace

Assembled assemble(const PendingSequence& pending, std::optional<std::uint8_t> input) {
  Assembled out{pending, {}};
  if (!input) {
    if (pending.begun) {
      emit_key(out.keys, pending, false);
      out.pending = {};
    }
    return out;
  }
  if (pending.begun) {
    continue_sequence(out, *input);
  } else {
    take(out, *input);
  }
  return out;
}

void KeystrokeQueue::take(std::optional<std::uint8_t> input) {
  const Assembled out = assemble(pending_, input);
  pending_ = out.pending;
  keys_ = out.keys;
  given_ = 0;
}

std::optional<std::uint8_t> KeystrokeQueue::next() {
  if (given_ < keys_.count) {
    return keys_.chars[given_++];
  }
  return std::nullopt;
}

void KeystrokeQueue::clear() { *this = {}; }

}  // namespace cnfconv::platform
