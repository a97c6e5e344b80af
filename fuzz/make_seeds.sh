#!/usr/bin/env bash
# Writes the seed inputs of both fuzz targets into corpus/.  Each seed is
# one case in the layout that check/table_check.h and check/run_check.h
# describe.
set -euo pipefail
cd "$(dirname "$0")"
xlt=../samples/2.3/BRAXEL.XLT

seed() {  # seed TARGET NAME: the bytes come on standard input
  mkdir -p "corpus/$1"
  cat >"corpus/$1/$2"
}

lines() {  # lines COUNT END: the numbers 1 to COUNT, each with END behind it
  local i
  for ((i = 1; i <= $1; i++)); do printf "%d$2" "$i"; done
}

# The table reader: chunk, failure mode, failure offset (2 bytes), code; text.
t() { printf "\\x$(printf %02x "$1")\\x$(printf %02x "$2")\\x$(printf %02x $(($3 & 255)))\\x$(printf %02x $(($3 >> 8)))\\x$(printf %02x "$4")"; }
{ t 0 0 0 0; printf '0\r\n  1\tfirst entries\r\n$41\r\n-1\r\n300\r\n+$7f\r\n\r\n65 66\r\n\x1a99\r\n'; } | seed table_reader worked_example
{ t 3 0 0 0; printf '0\r\n  1\tfirst entries\r\n$41\r\n-1\r\n300\r\n+$7f\r\n\r\n65 66\r\n\x1a99\r\n'; } | seed table_reader worked_example_in_threes
{ t 0 0 0 0; lines 256 '\r\n'; printf 'junk\r\n1x\r\n'; } | seed table_reader past_256_lines
{ t 0 0 0 0; lines 20 '\n'; } | seed table_reader lf_lines
{ t 0 0 0 0; lines 20 '\r'; } | seed table_reader cr_lines
{ t 0 0 0 0; printf '00000000000000000000000000000000001\r\n$00000000000000000000000000041\r\n-2147483647\r\n$FFFFFFFF\r\n'; } | seed table_reader long_tokens
{ t 0 0 0 0; printf '1\r\n65A\r\n'; } | seed table_reader invalid_token
{ t 0 1 5 10; printf '1\r\n2\r\n3\r\n'; } | seed table_reader failing_read
{ t 1 2 7 40; printf '1\r\n2\r\n3\r\n'; } | seed table_reader failing_with_bytes
{ t 0 0 0 0; } | seed table_reader empty
{ t 0 0 0 0; printf '\x1a12\r\n'; } | seed table_reader mark_first
{ t 0 0 0 0; cat "$xlt"; } | seed table_reader sample

# The whole run: keys; break kind and position; fault kind, file, code,
# bytes moved, occurrence; capacity; NEW.CNF kind; BRAXEL.CNF kind, length
# pick, length (2 bytes), version texts at the two places; BRAXEL.XLT kind;
# its content.
r() {  # r KEYS BREAK AT FAULT FILE CODE MOVED NTH CAP NEW OLD LENGTH_PICK
  printf "\\x$(printf %02x ${#1})%s" "$1"
  local b
  for b in "${@:2}"; do printf "\\x$(printf %02x "$b")"; done
  printf '\x00\x00\x032.3\x00\x033.1\x00'
}
{ r 1 0 0 0 0 0 0 0 0 0 2 0; printf '\x02'; cat "$xlt"; } | seed run release20
{ r 2 0 0 0 0 0 0 0 0 0 2 1; printf '\x00'; } | seed run release30
{ r q 0 0 0 0 0 0 0 0 0 2 0; printf '\x00'; } | seed run quit
{ r x1 3 5 0 0 0 0 0 0 0 2 0; printf '\x02'; cat "$xlt"; } | seed run break_at_a_file_call
{ r 1 2 15 0 0 0 0 0 0 0 2 0; printf '\x02'; cat "$xlt"; } | seed run break_after_a_write
{ r 1 1 0 0 0 0 0 0 0 0 2 0; printf '\x02'; cat "$xlt"; } | seed run break_at_the_menu
{ r 1 0 0 0 0 0 0 0 0 1 2 0; printf '\x00'; } | seed run table_missing
{ r 1 0 0 3 2 10 255 0 0 0 2 0; printf '\x02'; cat "$xlt"; } | seed run table_read_fails
{ r 2 0 0 0 0 0 0 0 62 0 2 1; printf '\x00'; } | seed run disk_full
{ r 2 0 0 4 1 9 32 0 0 0 2 1; printf '\x00'; } | seed run write_fails
{ r 1 0 0 0 0 0 0 0 0 2 2 0; printf '\x02'; cat "$xlt"; } | seed run new_file_read_only
{ r 2 0 0 0 0 0 0 0 0 0 2 2; printf '\x00'; } | seed run old_file_short
{ r 1 0 0 0 0 0 0 0 0 0 0 0; printf '\x02'; cat "$xlt"; } | seed run old_file_missing
{ r 1 0 0 0 0 0 0 0 0 0 2 0; printf '\x021\r\n2\r\n65A\r\n'; } | seed run table_invalid
# Files behind several names, devices and FIFOs, and a failing close.
{ r 2 0 0 0 0 0 0 0 0 4 2 1; printf '\x00'; } | seed run new_is_a_link_of_the_old_file
{ r 1 0 0 0 0 0 0 0 0 5 2 0; printf '\x02'; cat "$xlt"; } | seed run new_links_to_the_table
{ r 1 0 0 0 0 0 0 0 0 6 2 0; printf '\x02'; cat "$xlt"; } | seed run new_is_a_device
{ r 2 0 0 0 0 0 0 0 0 7 2 1; printf '\x00'; } | seed run new_is_a_fifo
{ r 1 0 0 0 0 0 0 0 0 0 5 0; printf '\x02'; cat "$xlt"; } | seed run old_file_moved_to_new
{ r 2 0 0 0 0 0 0 0 0 0 6 1; printf '\x00'; } | seed run old_file_a_fifo
{ r 2 0 0 0 0 0 0 0 0 0 7 1; printf '\x00'; } | seed run old_file_zeros
{ r 1 0 0 0 0 0 0 0 0 0 2 0; printf '\x04'; cat "$xlt"; printf '\x1a'; } | seed run table_fifo_with_its_mark
{ r 1 0 0 0 0 0 0 0 0 0 2 0; printf '\x04'; } | seed run table_fifo_idle
{ r 1 0 0 0 0 0 0 0 0 0 2 0; printf '\x06'; } | seed run table_zeros
{ r 2 0 0 5 1 14 255 0 0 0 2 1; printf '\x00'; } | seed run close_of_new_fails
