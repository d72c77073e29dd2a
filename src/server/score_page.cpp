/*
 * Builds the leaderboard page as one string, and holds its style sheet. Fixed pieces of HTML are
 * joined in order around a loop that writes one section for each mode in kModes, filled from the
 * board with that mode's number. The pieces are not complete on their own: tags opened in one are
 * closed in a later one, so their order matters. Class names in the markup must match those in the
 * style sheet, which the page links to as /boards.css.
 */
#include "server/score_page.h"

#include "core/modes.h"

namespace zel {

namespace {

// Leaves <header> open, so that the Play link can still go inside it; kMain closes it.
const char* const kHead = R"(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Zelvoro leaderboards</title>
<link rel="stylesheet" href="/boards.css">
</head>
<body>
<header>
<h1>ZELVORO</h1>
<p class="note">Scores verified by re-simulation</p>
)";

// Its own file, so that the page's policy allows no inline style.
const char* const kStyle = R"(:root { color-scheme: dark; }
body { margin: 0; font: 16px/1.4 "DejaVu Sans", system-ui, sans-serif;
       background: linear-gradient(160deg, #2b1055, #7597de); color: #fff; min-height: 100vh; }
header { text-align: center; padding: 20px 12px 4px; }
h1 { margin: 0; font-size: 2rem; letter-spacing: .06em; text-shadow: -3px -3px 0 #000; }
.note { margin: 6px 0 0; opacity: .85; font-size: .95rem; }
main { display: flex; flex-wrap: wrap; gap: 16px; justify-content: center; padding: 16px 10px 32px; }
section { background: rgba(0,0,0,.35); border-radius: 14px; padding: 12px 14px;
          flex: 1 1 300px; max-width: 420px; box-sizing: border-box; }
h2 { margin: 0 0 8px; font-size: 1.3rem; text-align: center; }
table { width: 100%; border-collapse: collapse; font-variant-numeric: tabular-nums; }
th, td { padding: 5px 4px; text-align: left; }
th { font-size: .75rem; text-transform: uppercase; opacity: .7; }
tr + tr td { border-top: 1px solid rgba(255,255,255,.12); }
th.n, td.n { text-align: right; white-space: nowrap; }
td.name { overflow-wrap: anywhere; }
.player { opacity: .6; font-size: .75rem; }
.final { opacity: .7; font-size: .8rem; }
a { color: #ffe27a; }
.empty { text-align: center; opacity: .7; padding: 12px 0; }
.play { display: inline-block; margin-top: 10px; padding: 8px 28px; border-radius: 22px;
        background: #ffe27a; color: #2b1055; font-weight: bold; text-decoration: none; }
.file { opacity: .6; font-size: .75rem; }
)";

// Put in only when the server has the game to serve, as /play/ is answered with 404 otherwise.
const char* const kPlay = R"(<a class="play" href="/play/">Play</a>
)";

const char* const kMain = R"(</header>
<main>
)";

const char* const kFoot = R"(</main>
</body>
</html>
)";

}  // namespace

// The view points at a string literal, so it stays valid for as long as the program runs.
std::string_view boardsPageStyle() {
  return kStyle;
}

// Replaces the five characters that can end a text or a quoted attribute, in a single pass, so
// that an ampersand it has written is not escaped again: "<b>&" becomes "&lt;b&gt;&amp;". The
// bytes of multi-byte UTF-8 characters match no case and pass through unchanged.
std::string htmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Text from the entries goes through htmlEscape and numbers through std::to_string; anything new
// that is added to a row needs the same.
std::string renderBoardsPage(const std::vector<std::vector<BoardEntry>>& boards, bool linkGame) {
  std::string html = kHead;
  if (linkGame) html += kPlay;
  html += kMain;
  for (const ModeInfo& listed : kModes) {
    html += "<section id=\"";
    // Mode names go in unescaped, here as the section's id and below as its heading, so a name in
    // kModes must hold no HTML characters.
    html += listed.name;
    html += "\">\n<h2>";
    html += listed.name;
    html += "</h2>\n";
    // kModes gives the order on the page, while `boards` is indexed by mode number. A vector too
    // short for a mode gives a null pointer, shown like an empty board.
    const auto m = static_cast<std::size_t>(listed.number);
    const auto* rows = m < boards.size() ? &boards[m] : nullptr;
    if (!rows || rows->empty()) {
      html += "<p class=\"empty\">No runs yet.</p>\n</section>\n";
      // The section has been closed already, as the end of the loop body is skipped.
      continue;
    }
    html +=
        "<table>\n<tr><th>#</th><th>Player</th><th class=\"n\">Score</th>"
        "<th class=\"n\">Replay</th></tr>\n";
    for (const auto& e : *rows) {
      html += "<tr><td>" + std::to_string(e.rank) + "</td><td class=\"name\">" +
              htmlEscape(e.name) + " <span class=\"player\">" + htmlEscape(e.player) +
              "</span></td><td class=\"n\">" + std::to_string(e.score);
      // The score's cell is still open, so this second line lands under the score: with finalScore
      // 1500 and two continues it reads "1500 after 2 continues". Both link branches below close
      // the cell.
      if (e.continues > 0)
        html += "<br><span class=\"final\">" + std::to_string(e.finalScore) + " after " +
                std::to_string(e.continues) + (e.continues == 1 ? " continue" : " continues") +
                "</span>";
      const std::string run = std::to_string(e.run);
      // Has to match the path that ScoreServer::route takes apart: run 42 gives
      // /api/v1/runs/42/replay.
      const std::string file = "/api/v1/runs/" + run + "/replay";
      const std::string date = htmlEscape(e.date);
      // In the page's game, watched in the browser; else the file, for the
      // game's --replay.
      if (linkGame)
        html += "</td><td class=\"n\"><a href=\"/play/#watch=" + run + "\" title=\"" + date +
                "\">watch</a> <a class=\"file\" href=\"" + file + "\">file</a></td></tr>\n";
      else
        html += "</td><td class=\"n\"><a href=\"" + file + "\" title=\"" + date +
                "\">watch</a></td></tr>\n";
    }
    html += "</table>\n</section>\n";
  }
  html += kFoot;
  return html;
}

}  // namespace zel
