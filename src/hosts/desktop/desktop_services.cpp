/*
 * Builds the log, the HTTP service and the font path for a host, turning failures into a form the
 * caller can act on: a usage error for the log, an offline service for HTTP, an asset error for
 * the font.
 */
#include "hosts/desktop/desktop_services.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "engine/errors.h"
#include "engine/excerpt.h"
#include "hosts/desktop/picture_decoder.h"
#include "hosts/desktop/system_paths.h"
#include "services/curl_http.h"
#include "sim/asset_location.h"

namespace zel {

std::unique_ptr<Log> openLogTarget(const std::string& target) {
  if (target.empty()) return std::make_unique<NullLog>();
  if (target == "-") return StreamLog::toStderr();
  try {
    return StreamLog::toFile(target);
  } catch (const std::runtime_error& e) {
    throw UsageError(e.what());
  }
}

std::unique_ptr<HttpService> makeDesktopHttp(bool waitForAnswers, Log* log) {
  try {
    // PngDecoder cannot be copied, so the lambda shares it, and SDL_image stays started while a
    // copy of the lambda lives.
    auto decoder = std::make_shared<PngDecoder>();
    auto decode = [decoder](const std::string& bytes, std::string& why) {
      return decoder->decode(bytes, why);
    };
    return std::make_unique<CurlHttp>(decode, log, waitForAnswers);
  } catch (const std::exception& e) {
    if (log) log->line(std::string("http: ") + e.what() + "; working offline");
    return std::make_unique<OfflineHttp>();
  }
}

std::string desktopFont() {
  const char* env = std::getenv("ZELVORO_FONT_FILE");
  const std::string own = env ? env : "";
  // The system is searched only when the variable is unset or empty.
  std::string font =
      chooseFont(own, own.empty() ? systemBoldFont("DejaVu Sans") : "", ZELVORO_FONT);
  if (std::ifstream probe(font); !probe) throw AssetError("missing font: " + excerpt(font));
  return font;
}

}  // namespace zel
