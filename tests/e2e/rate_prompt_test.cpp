// The rate question end to end: launches of the binary on one data folder,
// the question over the fifth menu entry in the dump, answered by scripts.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "scratch_folder.h"

namespace {

class RateQuestion : public zel::test::ScratchFolderTest {
 protected:
  // One launch of 200 steps (the splash, then the menu) on the shared data
  // folder, with an optional input script; returns its dump.
  nlohmann::json launch(const std::string& script = "") {
    std::string args = "--headless --steps 200 --seed " + std::to_string(++launches_) +
                       " --data-dir " + path("data") + " --dump-state " + path("dump.json");
    if (!script.empty()) {
      std::ofstream(path("in.txt")) << script;
      args += " --input " + path("in.txt");
    }
    const std::string cmd = std::string(ZELVORO_BINARY) + " " + offlineSettings() + " " + args +
                            " 2>" + path("err.txt");
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    std::ifstream in(path("dump.json"));
    std::stringstream s;
    s << in.rdbuf();
    return nlohmann::json::parse(s.str());
  }
  static nlohmann::json rateState(const nlohmann::json& dump) {
    for (const auto& e : dump["entities"])
      if (e["type"] == "NUXo_rate_init") return e;
    return nullptr;
  }
  // The first step of the menu in a dump that ends on it.
  static long long menuStart(const nlohmann::json& dump) {
    return dump["step"].get<long long>() - dump["screen_step"].get<long long>() + 1;
  }
  static std::string at(long long step, const std::string& event) {
    return std::to_string(step) + " " + event + "\n";
  }
  static std::string tapOn(long long step, const nlohmann::json& box) {
    const double x = box[0].get<double>() + box[2].get<double>() / 2;
    const double y = box[1].get<double>() + box[3].get<double>() / 2;
    return at(step, "down " + std::to_string(x) + " " + std::to_string(y)) + at(step + 1, "up");
  }

  int launches_ = 0;
};

TEST_F(RateQuestion, ComesOverTheFifthMenuEntryAcrossLaunchesAndScriptsAnswerIt) {
  for (int i = 1; i <= 4; ++i) {
    const auto d = launch();
    ASSERT_EQ(d["screen"], "menu");
    EXPECT_EQ(d["platform"]["question"], nullptr) << i;
    EXPECT_EQ(rateState(d)["rate_count"], i);
  }
  auto d = launch();
  ASSERT_EQ(d["screen"], "menu");
  const auto q = d["platform"]["question"];
  ASSERT_TRUE(q.is_object()) << d["platform"];
  EXPECT_EQ(q["text"], "If you like this app please rate us with 5 stars. Thanks!");
  EXPECT_EQ(q["handle"], rateState(d)["msg"]);
  EXPECT_EQ(q["yes"].size(), 4u);
  const long long start = menuStart(d);

  // Left unanswered, it comes back on the next launch; Escape answers no
  // there, and the menu goes on instead of ending the program.
  d = launch(at(start + 10, "key Escape"));
  EXPECT_EQ(d["step"], 200) << "Back reached the menu";
  EXPECT_EQ(d["platform"]["question"], nullptr);
  EXPECT_EQ(rateState(d)["rate_count"], 0);
  EXPECT_EQ(rateState(d)["rate_enabled"], 1);

  // Five entries later a tap on its yes button opens the store page.
  for (int i = 1; i <= 4; ++i) EXPECT_EQ(launch()["platform"]["question"], nullptr) << i;
  d = launch(tapOn(start + 10, q["yes"]));
  EXPECT_EQ(d["platform"]["question"], nullptr);
  EXPECT_EQ(d["platform"]["opened"], nlohmann::json::array({d["state"]["rate_page"]}));
  EXPECT_EQ(d["platform"]["clipboard"], nullptr);
  EXPECT_EQ(rateState(d)["rate_enabled"], 0);
  EXPECT_EQ(rateState(d)["rate_count"], 0);
  EXPECT_EQ(launch()["platform"]["question"], nullptr);
}

}  // namespace
