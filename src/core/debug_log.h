#pragma once

#include <charconv>
#include <cmath>
#include <concepts>
#include <string>
#include <string_view>

#include "engine/services.h"

namespace zel {

// The ordinary text form of a number in the log: whole values without a
// fraction ("1280"), others in the shortest form that reads back exactly
// ("1.6666666666666667").
std::string numberText(double v);

inline std::string logText(std::string_view s) {
  return std::string(s);
}
inline std::string logText(const char* s) {
  return s;
}
inline std::string logText(const std::string& s) {
  return s;
}
template <class T>
requires std::is_arithmetic_v<T> std::string logText(T v) {
  return numberText(static_cast<double>(v));
}

// The debug log function: each value's text followed by one space, as one line.
template <class... T>
void sdm(Log& log, const T&... values) {
  std::string line;
  ((line += logText(values), line += ' '), ...);
  log.line(line);
}

}  // namespace zel
