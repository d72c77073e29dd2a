#include "engine/decimal.h"

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef __EMSCRIPTEN__
#include <locale.h>
#endif

namespace zel {

namespace {

// The C library's reader, in the "C" locale whatever the process set: its
// conversion is correctly rounded on glibc and on Emscripten's musl alike.
double readC(const char* text, char** end) {
#ifdef __EMSCRIPTEN__
  return std::strtod(text, end);  // musl's reader knows no other decimal point
#else
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c ? strtod_l(text, end, c) : std::strtod(text, end);
#endif
}

bool digit(char c) {
  return c >= '0' && c <= '9';
}

// Whether `s` is [-] (digits [. digits] | . digits) [(e|E) [+|-] digits].
bool wellFormed(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && s[i] == '-') ++i;
  std::size_t mantissa = 0;
  while (i < s.size() && digit(s[i])) ++i, ++mantissa;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && digit(s[i])) ++i, ++mantissa;
  }
  if (mantissa == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && digit(s[i])) ++i, ++exponent;
    if (exponent == 0) return false;
  }
  return i == s.size();
}

}  // namespace

bool parseDecimal(std::string_view s, double& out) {
  if (!wellFormed(s)) return false;
  // Long inputs are rare (the game writes at most 17 digits); they are read
  // from the heap rather than refused.
  char small[64];
  std::string large;
  const char* text = small;
  if (s.size() < sizeof small) {
    std::memcpy(small, s.data(), s.size());
    small[s.size()] = '\0';
  } else {
    large.assign(s);
    text = large.c_str();
  }
  char* end = nullptr;
  const double v = readC(text, &end);
  if (end != text + s.size()) return false;
  out = v;
  return true;
}

std::string shortestDecimal(double v) {
  // The fewest significant digits that read back exactly. printf rounds
  // correctly on every library we build with, so the first precision that
  // reads back gives the digits to_chars's shortest form gives.
  char sci[40];
  int precision = 0;
  for (; precision < 17; ++precision) {
    std::snprintf(sci, sizeof sci, "%.*e", precision, v);
    char* end = nullptr;
    if (readC(sci, &end) == v) break;
  }
  if (precision == 17) std::snprintf(sci, sizeof sci, "%.*e", precision, v);

  // Split "-d.ddde±xx" into its sign, digits and exponent.
  const char* p = sci;
  std::string sign;
  if (*p == '-') {
    sign = "-";
    ++p;
  }
  std::string digits;
  for (; *p && *p != 'e'; ++p)
    if (*p != '.') digits += *p;
  const int exponent = std::atoi(p + 1);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  const std::size_t n = digits.size();

  std::string scientific = sign;
  scientific += digits[0];
  if (n > 1) {
    scientific += '.';
    scientific.append(digits, 1);
  }
  scientific += 'e';
  scientific += exponent < 0 ? '-' : '+';
  const int e = std::abs(exponent);
  if (e < 10) scientific += '0';
  scientific += std::to_string(e);

  std::string fixed = sign;
  if (exponent >= 0) {
    const auto whole = static_cast<std::size_t>(exponent + 1);
    if (digits.size() <= whole) {
      // A whole number: to_chars writes all its digits, exactly, rather
      // than the shortest ones padded with zeros.
      char exact[320];
      std::snprintf(exact, sizeof exact, "%.0f", v);
      fixed = exact;
    } else {
      fixed.append(digits, 0, whole);
      fixed += '.';
      fixed.append(digits, whole);
    }
  } else {
    fixed += "0.";
    fixed.append(static_cast<std::size_t>(-exponent - 1), '0');
    fixed += digits;
  }
  // to_chars takes the plain form unless the exponent form is shorter.
  return fixed.size() <= scientific.size() ? fixed : scientific;
}

}  // namespace zel
