#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "achievements/AS_catalogue.h"
#include "achievements/AS_record.h"

namespace zel {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The characters a TrueType file maps to a glyph: its Unicode cmap, format
// 12 when it has one, else format 4.
std::set<char32_t> fontCoverage(const std::string& f) {
  const auto u16 = [&](std::size_t at) -> std::uint32_t {
    if (at + 2 > f.size()) throw std::runtime_error("the font is cut short");
    return (std::uint32_t(std::uint8_t(f[at])) << 8) | std::uint8_t(f[at + 1]);
  };
  const auto u32 = [&](std::size_t at) { return (u16(at) << 16) | u16(at + 2); };
  std::size_t cmap = 0;
  for (std::uint32_t i = 0; i < u16(4); ++i)
    if (f.compare(12 + 16 * i, 4, "cmap") == 0) cmap = u32(12 + 16 * i + 8);
  if (cmap == 0) throw std::runtime_error("the font has no cmap");
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> subtables;
  for (std::uint32_t i = 0; i < u16(cmap + 2); ++i) {
    const std::size_t at = cmap + 4 + 8 * i;
    subtables[{u16(at), u16(at + 2)}] = cmap + u32(at + 4);
  }
  std::set<char32_t> points;
  for (const auto& key : {std::pair<std::uint32_t, std::uint32_t>{3, 10}, {0, 4}}) {
    const auto it = subtables.find(key);
    if (it == subtables.end() || u16(it->second) != 12) continue;
    const std::size_t t = it->second;
    for (std::uint32_t g = 0; g < u32(t + 12); ++g)
      for (std::uint32_t c = u32(t + 16 + 12 * g); c <= u32(t + 20 + 12 * g); ++c) points.insert(c);
    return points;
  }
  for (const auto& key : {std::pair<std::uint32_t, std::uint32_t>{3, 1}, {0, 3}}) {
    const auto it = subtables.find(key);
    if (it == subtables.end() || u16(it->second) != 4) continue;
    const std::size_t t = it->second;
    const std::uint32_t segments = u16(t + 6) / 2;
    const std::size_t ends = t + 14, starts = ends + 2 * segments + 2;
    const std::size_t deltas = starts + 2 * segments, offsets = deltas + 2 * segments;
    for (std::uint32_t s = 0; s < segments; ++s) {
      const std::uint32_t delta = u16(deltas + 2 * s), offset = u16(offsets + 2 * s);
      for (std::uint32_t c = u16(starts + 2 * s); c <= u16(ends + 2 * s) && c != 0xffff; ++c) {
        std::uint32_t glyph = c;
        if (offset != 0) {
          glyph = u16(offsets + 2 * s + offset + 2 * (c - u16(starts + 2 * s)));
          if (glyph == 0) continue;
        }
        if (((glyph + delta) & 0xffff) != 0) points.insert(c);
      }
    }
    return points;
  }
  throw std::runtime_error("the font has no Unicode cmap");
}

// The code points of UTF-8 text, or none when it is not UTF-8 (bytes such
// as a PNG signature, which no one draws).
std::optional<std::u32string> decodeUtf8(const std::string& s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || i + n > s.size()) return std::nullopt;
    char32_t c = n == 1 ? b : b & (0x7f >> n);
    for (int k = 1; k < n; ++k) {
      const auto cb = static_cast<unsigned char>(s[i + k]);
      if ((cb >> 6) != 2) return std::nullopt;
      c = (c << 6) | (cb & 0x3f);
    }
    out += c;
    i += n;
  }
  return out;
}

void appendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xc0 | (c >> 6));
    out += char(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += char(0xe0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3f));
    out += char(0x80 | (c & 0x3f));
  } else {
    out += char(0xf0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3f));
    out += char(0x80 | ((c >> 6) & 0x3f));
    out += char(0x80 | (c & 0x3f));
  }
}

// Every string literal of a C++ source, its escapes decoded: comments,
// character literals and digit separators (1'000) are not strings.
std::vector<std::string> stringLiterals(const std::string& src) {
  std::vector<std::string> out;
  const auto isHex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
  std::size_t i = 0;
  while (i < src.size()) {
    const char c = src[i];
    if (src.compare(i, 2, "//") == 0) {
      i = src.find('\n', i);
      if (i == std::string::npos) break;
      continue;
    }
    if (src.compare(i, 2, "/*") == 0) {
      i = src.find("*/", i + 2);
      if (i == std::string::npos) break;
      i += 2;
      continue;
    }
    if (c == '\'') {
      if (i > 0 && std::isdigit(static_cast<unsigned char>(src[i - 1])) && i + 1 < src.size() &&
          isHex(src[i + 1])) {
        ++i;  // a digit separator
        continue;
      }
      for (++i; i < src.size() && src[i] != '\''; ++i)
        if (src[i] == '\\') ++i;
      ++i;
      continue;
    }
    if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
        (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_') ||
         src[i - 1] == '8' || src[i - 1] == 'L' || src[i - 1] == 'u' || src[i - 1] == 'U')) {
      const std::size_t open = src.find('(', i + 2);
      if (open == std::string::npos) break;
      const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
      const std::size_t end = src.find(close, open + 1);
      if (end == std::string::npos) break;
      out.push_back(src.substr(open + 1, end - open - 1));
      i = end + close.size();
      continue;
    }
    if (c != '"') {
      ++i;
      continue;
    }
    std::string s;
    for (++i; i < src.size() && src[i] != '"'; ++i) {
      if (src[i] != '\\') {
        s += src[i];
        continue;
      }
      if (++i >= src.size()) break;
      const char e = src[i];
      static const std::map<char, char> kSimple = {{'n', '\n'}, {'t', '\t'}, {'r', '\r'},
                                                   {'a', '\a'}, {'b', '\b'}, {'f', '\f'},
                                                   {'v', '\v'}, {'0', '\0'}};
      if (e == 'x') {
        unsigned v = 0;
        while (i + 1 < src.size() && isHex(src[i + 1]))
          v = v * 16 + std::stoi(src.substr(++i, 1), nullptr, 16);
        s += char(v);
      } else if (e >= '0' && e <= '7') {
        unsigned v = e - '0';
        for (int k = 0; k < 2 && i + 1 < src.size() && src[i + 1] >= '0' && src[i + 1] <= '7'; ++k)
          v = v * 8 + (src[++i] - '0');
        s += char(v);
      } else if (e == 'u' || e == 'U') {
        const int n = e == 'u' ? 4 : 8;
        appendUtf8(s, static_cast<char32_t>(std::stoul(src.substr(i + 1, n), nullptr, 16)));
        i += n;
      } else if (kSimple.count(e)) {
        s += kSimple.at(e);
      } else {
        s += e;  // \" \' \\ \?
      }
    }
    ++i;
    out.push_back(s);
  }
  return out;
}

// The sources the page's game is built from: the game, the simulation and
// the replays, the engine and the browser's host. (The desktop host, the
// servers and the tools draw nothing in the page.)
std::vector<fs::path> pageSources() {
  const fs::path src = fs::path(ZELVORO_SOURCE_DIR) / "src";
  std::vector<fs::path> out;
  const auto add = [&](const fs::path& dir, bool deep) {
    const auto take = [&](const fs::path& p) {
      if (p.extension() == ".cpp" || p.extension() == ".h") out.push_back(p);
    };
    if (deep) {
      for (const auto& e : fs::recursive_directory_iterator(dir)) take(e.path());
    } else {
      for (const auto& e : fs::directory_iterator(dir)) take(e.path());
    }
  };
  for (const char* d : {"core", "gameplay", "dialogs", "achievements", "menus", "sim", "replay"})
    add(src / d, true);
  add(src / "engine", false);
  add(src / "hosts/web", false);
  out.push_back(src / "app/web_main.cpp");
  out.push_back(src / "app/watch_session.cpp");
  std::sort(out.begin(), out.end());
  return out;
}

// The subset the page starts with, as its index.html preloads it.
fs::path preloadedFont(const fs::path& web) {
  const std::string index = slurp(web / "index.html");
  const std::string link = "<link rel=\"preload\" href=\"fonts/";
  std::vector<std::string> fonts;
  for (auto at = index.find(link); at != std::string::npos; at = index.find(link, at + 1)) {
    const auto start = at + link.size() - 6;
    fonts.push_back(index.substr(start, index.find('"', start) - start));
  }
  if (fonts.size() != 1) return {};
  return web / fonts.front();
}

std::string shown(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

// The page draws the game's text in a subset of its font, which the first
// frame waits for instead of the whole font (fetched only for a name that
// needs it). Every character of every text the game draws is in that
// subset: the achievements' 211 names and descriptions, and every string of
// the page's sources (the menus, dialogs, the online panel, notices, the
// numbers' signs), a superset of what is drawn.
TEST(PageFont, TheSubsetTheFirstFrameWaitsForCoversEveryTextTheGameDraws) {
  const fs::path web = ZELVORO_WEB_BUILD;
  const fs::path font = preloadedFont(web);
  ASSERT_FALSE(font.empty()) << "index.html preloads not one font";
  EXPECT_NE(font.filename().string().find("-subset."), std::string::npos) << font;
  const std::set<char32_t> covered = fontCoverage(slurp(font));

  // Each text with where it is from.
  std::vector<std::pair<std::string, std::string>> texts;
  const std::vector<AS_record>& goals = AS_catalogue_records();
  ASSERT_EQ(goals.size(), 211u);
  for (const AS_record& g : goals)
    for (const char* field : {"name", "description"}) {
      ASSERT_TRUE(g.contains(field) && g[field].is_string()) << g.dump();
      texts.emplace_back(g[field].get<std::string>(), "the goal " + g.value("id", std::string()));
    }
  for (long long n : {0LL, -1234567890LL, 9876543210LL})
    texts.emplace_back(std::to_string(n), "a number");
  for (const fs::path& p : pageSources())
    for (const std::string& s : stringLiterals(slurp(p)))
      texts.emplace_back(s, fs::relative(p, ZELVORO_SOURCE_DIR).string());
  // The scan reads what it should: escapes and characters beyond ASCII.
  const auto has = [&](const std::string& s) {
    return std::any_of(texts.begin(), texts.end(), [&](const auto& t) { return t.first == s; });
  };
  EXPECT_TRUE(has("LEADERBOARDS") && has("sending…") && has("Get 100 score in one game"));

  std::map<char32_t, std::string> missing;
  for (const auto& [text, from] : texts) {
    const auto points = decodeUtf8(text);
    if (!points) continue;
    for (char32_t c : *points)
      if (c >= 0x20 && c != 0x7f && !covered.count(c)) missing.emplace(c, from + ": " + text);
  }
  for (const auto& [c, where] : missing)
    ADD_FAILURE() << shown(c) << " is not in " << font.filename() << " (" << where << ")";
}

}  // namespace
}  // namespace zel
