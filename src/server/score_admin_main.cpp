#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "server/score_admin.h"

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);  // output piped into a pager that quits early
  return zel::runScoreAdmin(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr,
                            ZELVORO_VERSION);
}
