#pragma once

#include <string>

namespace zel {

// The folder that holds the running program (its real path, links
// resolved), with no trailing slash; "" when the system cannot say.
std::string executableDir();

// The file of `family` in bold that the system's font configuration knows
// (fontconfig), or "" when it has none: a substitute of another family does
// not count, since the layout is measured for this one.
std::string systemBoldFont(const std::string& family);

}  // namespace zel
