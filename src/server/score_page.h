#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "server/score_store.h"

namespace zel {

// Rows of each board on the web page.
inline constexpr int kPageRows = 20;

// The boards page's style sheet, served at /boards.css.
std::string_view boardsPageStyle();

// Text made safe inside HTML, in an element or a quoted attribute.
std::string htmlEscape(std::string_view text);

// The web page of the three boards, `boards[mode]` for each mode, listed in
// the game's own order (kModes), every name escaped, each row linking
// to its replay file. With `linkGame` (the server serves the game at /play/)
// it links to the game as well, and each row to its run watched there.
std::string renderBoardsPage(const std::vector<std::vector<BoardEntry>>& boards,
                             bool linkGame = false);

}  // namespace zel
