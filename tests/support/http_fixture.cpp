/*
 * Makes pictures and ports for network tests. A PNG is written to a temporary file and read back
 * as bytes; both kinds of port are bound to port 0 on loopback, so the system picks a free one
 * that getsockname then reports.
 */
#include "support/http_fixture.h"

#include <SDL.h>
#include <SDL_image.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "hosts/desktop/sdl_libs.h"

namespace zel::test {

std::string pngBytes(int w, int h, Color c) {
  SdlLibs libs;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) throw std::runtime_error("cannot make a surface");
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, Uint8(c.r), Uint8(c.g), Uint8(c.b), 255));
  // The process id keeps test programs running side by side from writing to one file.
  const std::string path =
      (std::filesystem::temp_directory_path() / ("zelvoro-png-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(w) + "x" + std::to_string(h)))
          .string();
  // The result is held back so that the surface is freed before a failed save throws.
  const int saved = IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  if (saved != 0) throw std::runtime_error("cannot save a PNG");
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  std::remove(path.c_str());
  return bytes.str();
}

int closedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    throw std::runtime_error("cannot find a free port");
  ::close(fd);  // bound but never listening: connections to it are refused
  return ntohs(a.sin_port);
}

// Nothing here calls accept: the system completes connections by itself in the listen queue, so a
// client connects and then waits for bytes that do not come.
SilentServer::SilentServer() {
  fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd_, 64);
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

SilentServer::~SilentServer() {
  ::close(fd_);
}

}  // namespace zel::test
