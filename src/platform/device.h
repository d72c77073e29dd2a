#pragma once

namespace zel {

enum class OsType { ios, windows, other };

// Facts about the device the game runs on. The desktop program keeps the
// window size current; on desktop the "display" the fitting reads is the
// game's window (see the fitting).
struct Device {
  OsType os = OsType::other;
  int windowWidth = 540;
  int windowHeight = 900;
  int displayWidth = 540;
  int displayHeight = 900;
  bool inBackground = false;  // minimised or without focus
};

}  // namespace zel
