/*
 * Finds the program's own folder through SDL and the file of a family's bold cut through
 * fontconfig, reporting failure as an empty string. The font lookup describes the wanted cut as a
 * pattern, takes fontconfig's nearest font, then checks that answer field by field, because the
 * nearest font may be a different one.
 */
#include "hosts/desktop/system_paths.h"

#include <SDL.h>
#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <memory>

namespace zel {

std::string executableDir() {
  std::unique_ptr<char, decltype(&SDL_free)> base(SDL_GetBasePath(), &SDL_free);
  if (!base) return {};
  // SDL ends the path with a separator; a lone "/" is kept so that the root stays a valid folder.
  std::string dir = base.get();
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

std::string systemBoldFont(const std::string& family) {
  // A configuration of our own rather than fontconfig's global one, so that
  // nothing of it outlives the lookup.
  std::unique_ptr<FcConfig, decltype(&FcConfigDestroy)> config(FcInitLoadConfigAndFonts(),
                                                               &FcConfigDestroy);
  if (!config) return {};
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> want(FcPatternCreate(),
                                                               &FcPatternDestroy);
  if (!want) return {};
  FcPatternAddString(want.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(want.get(), FC_WEIGHT, FC_WEIGHT_BOLD);
  FcPatternAddInteger(want.get(), FC_SLANT, FC_SLANT_ROMAN);
  FcPatternAddInteger(want.get(), FC_WIDTH, FC_WIDTH_NORMAL);
  FcPatternAddBool(want.get(), FC_SCALABLE, FcTrue);
  // The configuration's rules go in first, then defaults for unset fields; FcFontMatch expects
  // both steps.
  FcConfigSubstitute(config.get(), want.get(), FcMatchPattern);
  FcDefaultSubstitute(want.get());

  FcResult result = FcResultNoMatch;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
      FcFontMatch(config.get(), want.get(), &result), &FcPatternDestroy);
  if (!match || result != FcResultMatch) return {};

  // Any of the match's family names (fontconfig lists localised ones too),
  // upright, bold and of normal width: the condensed cut has the same family.
  bool named = false;
  FcChar8* got = nullptr;
  for (int i = 0; FcPatternGetString(match.get(), FC_FAMILY, i, &got) == FcResultMatch; ++i)
    named = named || family == reinterpret_cast<const char*>(got);
  int weight = 0;
  int slant = FC_SLANT_ROMAN;
  int width = FC_WIDTH_NORMAL;
  FcChar8* file = nullptr;
  if (!named || FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch ||
      FcPatternGetInteger(match.get(), FC_WEIGHT, 0, &weight) != FcResultMatch)
    return {};
  // When the match lacks a slant or width, the upright and normal values set above stand.
  FcPatternGetInteger(match.get(), FC_SLANT, 0, &slant);
  FcPatternGetInteger(match.get(), FC_WIDTH, 0, &width);
  // Heavier cuts pass too: bold is 200, so black (210) is accepted and demibold (180) refused.
  if (weight < FC_WEIGHT_BOLD || slant != FC_SLANT_ROMAN || width != FC_WIDTH_NORMAL) return {};
  // The match owns these characters, so they are copied before it is destroyed.
  std::string path = reinterpret_cast<const char*>(file);
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) ? path : std::string();
}

}  // namespace zel
