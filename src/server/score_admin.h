#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace zel {

// zelvoro-score-admin: the moderators' tool, on the score server's own
// database (the same --database URL, or the DATABASE of the server's
// configuration file). Every change is one transaction, logged there with
// its time, who ran it and the --reason given, and shows on the boards of
// every server on that database at once: they read the boards from it for
// each request.
//
// Runs the whole program on `args` (without the program's name): 0 when it
// did what was asked, 1 when the database cannot be reached or fails, 2 for
// bad arguments (also a run or player that does not exist, or a name that
// is refused or taken), each error one line on `err`.
// `version` is what --version prints.
int runScoreAdmin(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  const std::string& version);

std::string scoreAdminUsage();

// The DATABASE setting of a configuration file of the server's service (one
// NAME=value a line, '#' comments, the value maybe in quotes), or "" when
// it sets none. Throws UsageError when the file cannot be read.
std::string configuredDatabase(const std::string& path);

}  // namespace zel
