#pragma once

#include <cstdio>
#include <string_view>

#include "console.h"

// The part of writing the log that every platform shares: bytes to a pipe or a file, and what
// happens once their reader is gone.
namespace tarvilon {

// Called once a write to standard output or error failed; set by on_interrupt.
void on_lost_reader(void (*stop)());

// Writes `text` to `out` as bytes, unless a write to `out` failed before; a failure stops the
// run as by the first Ctrl+C and ends the writing to `out`.
void write_bytes(std::FILE* out, std::string_view text, Flush flush);

}  // namespace tarvilon
