/*
 * Runs one moderation command against the score database and reports the result as text and an
 * exit status. runScoreAdmin first parses the arguments and settles the database URL, then opens
 * the store and hands both to act(), which either lists something or makes one change along with a
 * note of who, why and when. Mistakes travel as UsageError from any depth and become status 2;
 * other standard exceptions while the store is opened or used become 1. The database is touched
 * only after the command line has passed its checks.
 */
#include "server/score_admin.h"

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>

#include "core/modes.h"
#include "engine/errors.h"
#include "engine/excerpt.h"
#include "engine/utc_text.h"
#include "server/score_names.h"
#include "server/score_options.h"
#include "server/score_store.h"

namespace zel {

namespace {

// The service's settings, as the package installs them.
constexpr const char* kServiceConfig = "/etc/zelvoro/score-server.conf";
// The server's own default.
constexpr const char* kDefaultDatabase = "sqlite:scores.db";
// The message in parse() spells this number out; change both together.
constexpr std::size_t kMaxReasonBytes = 1000;

// One row of the command table. `operands` is an exact count, `changes` decides whether --reason
// is required or refused, and `synopsis` is the usage shown when the count is wrong.
struct Command {
  std::string name;
  int operands = 0;  // after the name
  bool changes = true;
  const char* synopsis;
};

// parse() accepts just these names and act() picks the work by comparing them. A new row needs its
// own branch in act(), whose last lines treat a name not tested earlier as unban-player.
const Command kCommands[] = {
    {"flagged", 0, false, "flagged"},
    {"log", 0, false, "log"},
    {"hide-run", 1, true, "hide-run ID --reason TEXT"},
    {"unhide-run", 1, true, "unhide-run ID --reason TEXT"},
    {"clear-flags", 1, true, "clear-flags ID --reason TEXT"},
    {"ban-player", 1, true, "ban-player PUBLIC_ID --reason TEXT"},
    {"unban-player", 1, true, "unban-player PUBLIC_ID --reason TEXT"},
    {"rename-player", 2, true, "rename-player PUBLIC_ID NAME --reason TEXT"},
};

struct Options {
  bool help = false;
  bool version = false;
  std::string database;
  std::string config;
  std::string reason;
  // Tells an empty --reason from none at all; the two get different messages.
  bool reasonGiven = false;
  // Points into kCommands, which lives as long as the program, so Options can be copied freely.
  const Command* command = nullptr;
  std::vector<std::string> operands;
};

// Reads options and operands in any order, then checks them as a whole. Throws UsageError at the
// first thing wrong.
Options parse(const std::vector<std::string>& args) {
  Options o;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Gives the argument after the current option and moves `i` onto it, so the loop does not read
    // it again as an option or operand.
    auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--version") {
      o.version = true;
    } else if (a == "--database") {
      o.database = value();
      checkDatabaseUrl(o.database);
    } else if (a == "--config") {
      o.config = value();
    } else if (a == "--reason") {
      o.reason = value();
      o.reasonGiven = true;
    } else if (a.rfind("--", 0) == 0 || (a.size() > 1 && a[0] == '-' && !o.command)) {
      // A word with a single dash is an unknown option only before the command. After it, it is an
      // operand, so rename-player can take a name such as "-x"; one that starts with two dashes is
      // refused in both places.
      throw UsageError("unknown option '" + excerpt(a) + "' (see --help)");
    } else if (!o.command) {
      for (const Command& c : kCommands)
        if (c.name == a) o.command = &c;
      if (!o.command) throw UsageError("unknown command '" + excerpt(a) + "' (see --help)");
    } else {
      o.operands.push_back(a);
    }
  }
  // Comes before the checks below, so --help and --version work without a command.
  if (o.help || o.version) return o;
  if (!o.command) throw UsageError("no command (see --help)");
  const Command& c = *o.command;
  if (static_cast<int>(o.operands.size()) != c.operands)
    throw UsageError("usage: zelvoro-score-admin " + std::string(c.synopsis));
  if (!o.database.empty() && !o.config.empty())
    throw UsageError("--database and --config: give one of them");
  if (c.changes) {
    if (!o.reasonGiven) throw UsageError(c.name + " needs --reason TEXT: the log keeps why");
    bool text = false;
    for (char ch : o.reason) {
      // The cast matters where char is signed: the bytes of UTF-8 letters would be negative there,
      // count as below 0x20 and be refused.
      if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f)
        throw UsageError("--reason: one line of text, no control characters");
      // Turns true at the first character that is not a space, so a reason of spaces alone is
      // refused below.
      text = text || ch != ' ';
    }
    if (!text) throw UsageError("--reason: say why");
    if (o.reason.size() > kMaxReasonBytes) throw UsageError("--reason: at most 1000 bytes");
  } else if (o.reasonGiven) {
    throw UsageError(c.name + " changes nothing: it takes no --reason");
  }
  return o;
}

// Takes off one pair of equal quotes around the whole value. The length test keeps a lone quote
// mark from counting as both ends.
std::string unquoted(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// The database to open: --database, else the configuration's.
std::string databaseOf(const Options& o) {
  if (!o.database.empty()) return o.database;
  std::string config = o.config;
  if (config.empty()) {
    std::error_code ec;
    // With the error_code form, exists() reports a failure as false instead of throwing, and the
    // default is then used.
    if (!std::filesystem::exists(kServiceConfig, ec)) return kDefaultDatabase;
    config = kServiceConfig;
  }
  const std::string url = configuredDatabase(config);
  // A configuration that was found but names no database is an error: falling back to the default
  // here could act on a different database from the one meant.
  if (url.empty()) throw UsageError(excerpt(config) + " sets no DATABASE (give --database URL)");
  return url;
}

// Accepts digits only; leading zeros are fine, so "007" is run 7, while "0", "-3" and "12a" are
// refused.
std::int64_t runId(const std::string& text) {
  std::int64_t v = 0;
  // 18 digits reach at most 10^18 - 1, below the 64-bit limit of about 9.2 * 10^18, so the sum
  // cannot overflow.
  bool digits = !text.empty() && text.size() <= 18;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) digits = false;
    // Stops adding once a bad character is seen, or from the start when the text is too long.
    if (digits) v = v * 10 + (c - '0');
  }
  if (!digits || v < 1)
    throw UsageError("a run id is a whole number from 1, got '" + excerpt(text) + "'");
  return v;
}

std::string modeName(int mode) {
  // A mode that modeNumbered does not know still gets a label, "mode " and its number, so the
  // listing goes on.
  const ModeInfo* m = modeNumbered(mode);
  return m ? m->name : "mode " + std::to_string(mode);
}

std::string quoted(const std::string& name) {
  return "\"" + lineSafe(name) + "\"";
}

// Who runs the tool: the user sudo was run by, else the one running it.
std::string moderator() {
  const char* sudo = std::getenv("SUDO_USER");
  // SUDO_USER is an ordinary environment variable that any user can set, so it counts only when
  // the process runs as root.
  if (sudo && *sudo && ::geteuid() == 0) return lineSafe(sudo);
  if (const passwd* pw = ::getpwuid(::geteuid())) return lineSafe(pw->pw_name);
  // An account without a passwd entry, as can happen in a container, is logged by its number.
  return "uid " + std::to_string(::geteuid());
}

// The one player whose public id (or longer start of the token hash) this
// is; a bad argument when none is, or several are.
PlayerMatch playerOf(ScoreStore& store, const std::string& text) {
  std::string id;
  // Lower case before the lookup, so "AB12CD34" and "ab12cd34" ask the store for the same player.
  for (char c : text) id += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  bool hex = id.size() >= 8 && id.size() <= 64;
  for (char c : id) hex = hex && std::isxdigit(static_cast<unsigned char>(c));
  if (!hex)
    throw UsageError("a public id is 8 hex digits (or more of the token's hash), got '" +
                     excerpt(text) + "'");
  const std::vector<PlayerMatch> found = store.findPlayers(id);
  if (found.empty()) throw UsageError("no player has the public id " + id);
  if (found.size() > 1) {
    std::string longer;
    for (const PlayerMatch& m : found)
      longer += (longer.empty() ? "" : ", ") + m.tokenHash.substr(0, 16) + " " + quoted(m.name);
    throw UsageError(std::to_string(found.size()) + (found.size() == 10 ? " or more" : "") +
                     " players have the public id " + id + " (" + longer + "): give more digits");
  }
  return found.front();
}

// Carries out the parsed command. It returns 0 for work done and for nothing to do, and throws for
// everything else, leaving the exit status to runScoreAdmin. It relies on parse() having checked
// the operand count before it indexes `operands`.
int act(const Options& o, ScoreStore& store, std::ostream& out) {
  const std::string& c = o.command->name;
  if (c == "flagged") {
    const std::vector<FlaggedRun> runs = store.flaggedRuns();
    if (runs.empty()) out << "no flagged runs\n";
    for (const FlaggedRun& r : runs) {
      out << "run " << r.run << "  " << modeName(r.mode) << "  score " << r.score << "  player "
          << r.player << " " << quoted(r.name) << "  taken " << lineSafe(r.date)
          << "\n  watch: /play/#watch=" << r.run << "  (replay: /api/v1/runs/" << r.run
          << "/replay)\n";
      for (const std::string& why : r.reasons) out << "  - " << lineSafe(why) << "\n";
    }
    return 0;
  }
  if (c == "log") {
    const std::vector<ModerationEntry> entries = store.moderationLog();
    if (entries.empty()) out << "no moderation yet\n";
    for (const ModerationEntry& e : entries)
      out << utcText(e.at) << "  " << lineSafe(e.moderator) << "  " << lineSafe(e.action) << " "
          << lineSafe(e.target) << "  " << lineSafe(e.detail) << "  reason: " << lineSafe(e.reason)
          << "\n";
    return 0;
  }

  // Built once, after the two listing commands have returned, and passed with whichever change
  // follows, so the store gets the moderator, the reason and the time together with the change.
  const ModerationNote note{moderator(), o.reason, static_cast<std::int64_t>(std::time(nullptr))};
  // Turns a store's outcome into the line printed and the status. A change that was already in
  // place is no failure: hiding a hidden run says so and returns 0, so a command can be repeated.
  // A missing target or a taken name throws instead.
  auto said = [&](ModerationOutcome outcome, const std::string& what, const std::string& done,
                  const std::string& already) {
    switch (outcome) {
      case ModerationOutcome::done:
        out << what << " " << done << "\n";
        return 0;
      case ModerationOutcome::unchanged:
        out << what << " " << already << "; nothing changed\n";
        return 0;
      case ModerationOutcome::notFound:
        throw UsageError("no " + what);
      case ModerationOutcome::nameTaken:
        throw UsageError("this name is taken: it is, or looks like, another player's");
    }
    // The switch has no default; this return covers a value outside the listed outcomes.
    return 0;
  };
  if (c == "hide-run" || c == "unhide-run" || c == "clear-flags") {
    // Run commands do not look the run up first; the store's notFound outcome tells of a missing
    // one.
    const std::int64_t id = runId(o.operands[0]);
    const std::string what = "run " + std::to_string(id);
    if (c == "clear-flags")
      return said(store.clearFlags(id, note), what, "is off the flagged list", "has no flags left");
    const bool hide = c == "hide-run";
    return said(store.setRunHidden(id, hide, note), what,
                hide ? "is hidden: it holds no board place" : "shows again",
                hide ? "was hidden already" : "was not hidden");
  }
  // Player commands find the player first, for the name in the message and for the full token
  // hash. The hash, not the short id typed, goes to the store, so the change lands on this one
  // player.
  const PlayerMatch player = playerOf(store, o.operands[0]);
  const std::string what = "player " + player.player + " " + quoted(player.name);
  if (c == "rename-player") {
    const CheckedName name = checkPlayerName(o.operands[1]);
    if (!name.error.empty()) throw UsageError(name.error);
    // The store gets the name that checkPlayerName hands back, not the operand as typed.
    return said(store.renamePlayer(player.tokenHash, name.name, note), what,
                "is now " + quoted(name.name) + ", whatever their game posts",
                "has this name already");
  }
  // Only the two ban commands are left at this point, so anything but "ban-player" lifts the ban.
  const bool ban = c == "ban-player";
  return said(
      store.setPlayerBanned(player.tokenHash, ban, note), what,
      ban ? "is banned: their runs hold no place and their posts get 403" : "is no longer banned",
      ban ? "was banned already" : "was not banned");
}

}  // namespace

// Reads the DATABASE setting out of a file of KEY=value lines and passes over the other settings.
// Returns an empty string when there is none; throws UsageError when the file cannot be opened.
std::string configuredDatabase(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw UsageError("cannot read " + excerpt(path));
  std::string line, url;
  while (std::getline(in, line)) {
    // getline keeps the carriage return of a CRLF file, which would otherwise end up in the URL.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    line = line.substr(start);
    constexpr std::string_view kKey = "DATABASE=";
    // The key must be followed directly by "=". A later DATABASE line replaces an earlier one, and
    // the rest of the line is the value, a trailing "# note" included.
    if (line.rfind(kKey, 0) == 0) url = unquoted(line.substr(kKey.size()));
  }
  return url;
}

// Written by hand, not built from kCommands: a new command or a changed synopsis has to be entered
// here too, as do changes to the default paths.
std::string scoreAdminUsage() {
  return "usage:\n"
         "  zelvoro-score-admin [--database URL | --config FILE] COMMAND...\n"
         "  zelvoro-score-admin --help | --version\n"
         "\n"
         "  flagged                          flagged runs no moderator has acted on, with\n"
         "                                   the link that plays each in the page\n"
         "  log                              every action, its time, who and why\n"
         "  hide-run ID --reason TEXT        the run holds no board place\n"
         "  unhide-run ID --reason TEXT      it counts again\n"
         "  clear-flags ID --reason TEXT     looked at and left as it is: off the list\n"
         "  ban-player PUBLIC_ID --reason TEXT\n"
         "                                   their runs hold no place, their posts get 403\n"
         "  unban-player PUBLIC_ID --reason TEXT\n"
         "  rename-player PUBLIC_ID NAME --reason TEXT\n"
         "                                   the name shown for them from now on\n"
         "\n"
         "  --database URL   the server's database: sqlite:PATH or postgresql://...\n"
         "  --config FILE    the DATABASE of the server's configuration file (default\n"
         "                   /etc/zelvoro/score-server.conf when there is one, else\n"
         "                   sqlite:scores.db, as the server)\n"
         "  A PUBLIC_ID is the 8 hex digits the boards show beside the name.\n"
         "Exit status: 0 done, 1 the database cannot be reached or failed, 2 bad arguments\n"
         "(also a run or player that does not exist, or a name refused or taken).\n";
}

// Works in two stages, each with its own handlers. The first covers the arguments and the
// configuration file, where UsageError gives 2; the second covers the database. Output goes to the
// streams passed in, and the status is returned, not exited with.
int runScoreAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& version) {
  Options o;
  std::string url;
  try {
    o = parse(args);
    if (o.help) {
      out << scoreAdminUsage();
      return 0;
    }
    if (o.version) {
      out << "zelvoro-score-admin " << version << "\n";
      return 0;
    }
    url = databaseOf(o);
  } catch (const UsageError& e) {
    err << "zelvoro-score-admin: " << lineSafe(e.what()) << "\n";
    return 2;
  }
  try {
    // The moderators' tool never makes a database: a wrong path would act
    // on an empty one.
    if (url.rfind("sqlite:", 0) == 0) {
      std::error_code ec;
      // substr(7) drops "sqlite:", so "sqlite:scores.db" tests "scores.db" in the current
      // directory. A path that cannot be examined counts as no file, as the error_code form does
      // not throw.
      if (!std::filesystem::is_regular_file(url.substr(7), ec)) {
        err << "zelvoro-score-admin: no database at " << excerpt(url.substr(7)) << "\n";
        return 1;
      }
    }
    std::unique_ptr<ScoreStore> store = openScoreStore(url);
    return act(o, *store, out);
  } catch (const UsageError& e) {
    // act() finds some mistakes only with the store open, such as an unknown player or a taken
    // name. This handler stands before the general one so that they give 2, not 1.
    err << "zelvoro-score-admin: " << lineSafe(e.what()) << "\n";
    return 2;
  } catch (const std::exception& e) {
    err << "zelvoro-score-admin: " << lineSafe(e.what()) << "\n";
    return 1;
  }
}

}  // namespace zel
