#include "server/score_names.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/uscript.h>
#include <unicode/uspoof.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "core/player_identity.h"
#include "engine/excerpt.h"

namespace zel {

namespace {

// More bytes than any name of 20 characters has, even spelt out in
// combining sequences that NFC puts together.
constexpr std::size_t kMaxNameBytes = 512;
constexpr const char* kBaseRule = "the name must be 1 to 20 printable characters of UTF-8";

// ICU's spoof checker, opened once and never configured after: taking
// skeletons from it is safe on many threads at once.
const USpoofChecker& spoofChecker() {
  static USpoofChecker* const checker = [] {
    UErrorCode status = U_ZERO_ERROR;
    USpoofChecker* c = uspoof_open(&status);
    if (U_FAILURE(status)) {
      uspoof_close(c);
      return static_cast<USpoofChecker*>(nullptr);
    }
    return c;
  }();
  if (!checker) throw std::runtime_error("ICU's spoof checker cannot be opened");
  return *checker;
}

icu::UnicodeString nfc(const icu::UnicodeString& s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString out;
  if (U_SUCCESS(status)) out = n->normalize(s, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU's NFC normaliser failed");
  return out;
}

icu::UnicodeString nfd(const icu::UnicodeString& s) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* n = icu::Normalizer2::getNFDInstance(status);
  icu::UnicodeString out;
  if (U_SUCCESS(status)) out = n->normalize(s, status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU's NFD normaliser failed");
  return out;
}

icu::UnicodeString skeleton(const icu::UnicodeString& s) {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString out;
  uspoof_getSkeletonUnicodeString(&spoofChecker(), 0, s, out, &status);
  if (U_FAILURE(status)) throw std::runtime_error("ICU's skeleton failed");
  return out;
}

std::vector<UChar32> codePoints(const icu::UnicodeString& s) {
  std::vector<UChar32> out;
  for (int32_t i = 0; i < s.length(); i = s.moveIndex32(i, 1)) out.push_back(s.char32At(i));
  return out;
}

std::string utf8(const icu::UnicodeString& s) {
  std::string out;
  s.toUTF8String(out);
  return out;
}

bool ignorable(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool joiner(UChar32 c) {
  return c == 0x200C || c == 0x200D;
}

bool variationSelector(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_VARIATION_SELECTOR);
}

// Shows as blank space: white space, and the Braille pattern without dots.
bool blank(UChar32 c) {
  return u_isUWhiteSpace(c) || c == 0x2800;
}

bool mark(UChar32 c) {
  return (U_GET_GC_MASK(c) & (U_GC_MN_MASK | U_GC_ME_MASK)) != 0;
}

bool pictograph(UChar32 c) {
  return u_hasBinaryProperty(c, UCHAR_EXTENDED_PICTOGRAPHIC);
}

// Written with joiners between its letters, which shape them: Arabic, the
// scripts of India and of South East Asia and the like, as opposed to the
// scripts whose letters stand apart, and what all scripts share.
bool joinedScript(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(c, &status);
  if (U_FAILURE(status)) return false;
  switch (s) {
    case USCRIPT_COMMON:
    case USCRIPT_INHERITED:
    case USCRIPT_UNKNOWN:
    case USCRIPT_LATIN:
    case USCRIPT_GREEK:
    case USCRIPT_CYRILLIC:
    case USCRIPT_ARMENIAN:
    case USCRIPT_GEORGIAN:
    case USCRIPT_HAN:
    case USCRIPT_HIRAGANA:
    case USCRIPT_KATAKANA:
    case USCRIPT_HANGUL:
    case USCRIPT_BOPOMOFO:
      return false;
    default:
      return true;
  }
}

// A joiner that does something: in an emoji sequence (a pictograph, or one
// with its skin tone or presentation, before another pictograph), or
// between two characters of a script that joins its letters.
bool joining(UChar32 before, UChar32 after) {
  if (pictograph(after) &&
      (pictograph(before) || before == 0xFE0F || u_hasBinaryProperty(before, UCHAR_EMOJI_MODIFIER)))
    return true;
  return joinedScript(before) && joinedScript(after);
}

// A variation selector that does something: an emoji's presentation (text
// or picture) after one that has both, or a variant of an ideograph or of a
// Mongolian letter.
bool selecting(UChar32 selector, UChar32 before) {
  if (selector == 0xFE0E || selector == 0xFE0F) return u_hasBinaryProperty(before, UCHAR_EMOJI);
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode s = uscript_getScript(before, &status);
  return U_SUCCESS(status) && (s == USCRIPT_HAN || s == USCRIPT_MONGOLIAN);
}

std::string codeText(UChar32 c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

bool wellFormed(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const std::size_t n = utf8Length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Why the name is refused, or nothing: `cp` is its NFC form, `parts` its
// canonical decomposition, where every combining mark stands on its own.
std::string refusal(const std::vector<UChar32>& cp, const std::vector<UChar32>& parts) {
  bool letter = false;
  for (std::size_t i = 0; i < cp.size(); ++i) {
    const UChar32 c = cp[i];
    if (u_charType(c) == U_UNASSIGNED)
      return "the name has a character Unicode has not assigned (" + codeText(c) + ")";
    if (ignorable(c)) {
      const bool joins = joiner(c) && i > 0 && i + 1 < cp.size() && joining(cp[i - 1], cp[i + 1]);
      const bool selects = variationSelector(c) && i > 0 && selecting(c, cp[i - 1]);
      if (!joins && !selects) return "the name has an invisible character (" + codeText(c) + ")";
      continue;
    }
    if (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) letter = true;
  }
  int marks = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!mark(parts[i])) {
      if (!ignorable(parts[i])) marks = 0;
      continue;
    }
    if (i == 0) return "the name cannot begin with a combining mark";
    if (++marks > 2) return "the name stacks more than two combining marks on one character";
  }
  if (!letter) return "the name must show a letter or a digit";
  return {};
}

}  // namespace

CheckedName checkPlayerName(std::string_view raw) {
  CheckedName out;
  if (raw.size() > kMaxNameBytes || !wellFormed(raw)) {
    out.error = kBaseRule;
    return out;
  }
  const icu::UnicodeString normal = nfc(
      icu::UnicodeString::fromUTF8(icu::StringPiece(raw.data(), static_cast<int32_t>(raw.size()))));
  out.name = utf8(normal);
  // The rule that says most of what is wrong: the game's own (which the
  // game's panel applies too) refuses some of these names as well, with
  // fewer words.
  out.error = refusal(codePoints(normal), codePoints(nfd(normal)));
  if (out.error.empty() && !validPlayerName(out.name)) out.error = kBaseRule;
  if (out.error.empty()) out.keys = nameKeys(out.name);
  return out;
}

NameKeys nameKeys(std::string_view name) {
  const icu::UnicodeString normal = nfc(icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size()))));
  icu::UnicodeString shown;
  bool space = false;
  for (const UChar32 c : codePoints(normal)) {
    if (ignorable(c)) continue;
    if (blank(c)) {
      space = !shown.isEmpty();
      continue;
    }
    if (space) shown.append(static_cast<UChar>(' '));
    space = false;
    shown.append(c);
  }
  NameKeys keys;
  keys.shape = utf8(skeleton(shown));
  shown.foldCase(U_FOLD_CASE_DEFAULT);
  keys.folded = utf8(skeleton(shown));
  return keys;
}

bool defaultNameKeys(const NameKeys& keys, std::string_view player) {
  return keys == nameKeys(defaultPlayerName(player));
}

}  // namespace zel
