#pragma once

#include <string>
#include <string_view>

namespace zel {

// Decimal text of doubles that reads and writes the same bits with every C++
// library the game is built with (libc++ has no floating-point to_chars or
// from_chars), and whatever locale the process is in.

// The shortest text that reads back as exactly `v`, laid out as
// std::to_chars(first, last, v) lays it out: plain digits unless the
// exponent form is shorter ("0.1", "1.5e-07", "1e+22"; a whole number in
// plain digits has all of them exactly). `v` must be finite.
std::string shortestDecimal(double v);

// Reads the whole of `s` in the form std::from_chars takes by default (an
// optional '-', digits with an optional point, an optional exponent; no '+',
// no spaces, no hex, inf or nan), correctly rounded. False for anything else;
// a value beyond the range of a double is ±infinity, one below it 0 or a
// subnormal, as the C library gives them.
bool parseDecimal(std::string_view s, double& out);

}  // namespace zel
