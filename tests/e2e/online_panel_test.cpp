// The online panel end to end: launches of the binary on one data folder,
// a script typing into the panel, the choice kept for the next launch, a
// damaged file and the settings file of before.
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

using nlohmann::json;

class OnlinePanelEndToEnd : public zel::test::ScratchFolderTest {
 protected:
  json launch(const std::string& data, const std::string& script,
              const std::string& settings = "") {
    std::ofstream(path("in.txt")) << script;
    const std::string cmd = std::string(ZELVORO_BINARY) + " " +
                            (settings.empty() ? offlineSettings() : "--settings " + settings) +
                            " --headless --steps 260 --seed 3 --data-dir " + data + " --input " +
                            path("in.txt") + " --dump-state " + path("dump.json") + " --log " +
                            path("log.txt") + " 2>" + path("err.txt");
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << cmd;
    std::ifstream in(path("dump.json"));
    std::stringstream s;
    s << in.rdbuf();
    return json::parse(s.str(), nullptr, false);
  }
  static json entity(const json& dump, const std::string& type) {
    for (const auto& e : dump["entities"])
      if (e["type"] == type) return e;
    return nullptr;
  }
  static std::string at(long long step, const std::string& event) {
    return std::to_string(step) + " " + event + "\n";
  }
  static std::string tap(long long step, double x, double y) {
    return at(step, "down " + std::to_string(x) + " " + std::to_string(y)) + at(step + 1, "up");
  }
  static std::string tapBox(long long step, const json& b) {
    return tap(step, (b[0].get<double>() + b[2].get<double>()) / 2,
               (b[1].get<double>() + b[3].get<double>()) / 2);
  }
};

TEST_F(OnlinePanelEndToEnd, AScriptTypesIntoThePanelAndTheNextLaunchKeepsTheChoice) {
  // Where to press, found launch by launch on folders of their own (a folder
  // counts its menu entries for the rate question).
  json d = launch(tokenFolder("probe1"), "");
  const long long menu = d["step"].get<long long>() - d["screen_step"].get<long long>() + 1;
  const json podium = entity(d, "o_button_leaderboards");
  ASSERT_FALSE(podium.is_null());
  std::string script = tap(menu + 5, podium["x"], podium["y"]);
  d = launch(tokenFolder("probe2"), script);
  const json globe = entity(d, "o_button_online");
  ASSERT_FALSE(globe.is_null()) << "the leaderboards view has the panel's button";
  script += tap(menu + 10, globe["x"], globe["y"]);
  d = launch(tokenFolder("probe3"), script);
  const json boxes = entity(d, "o_online_panel")["boxes"];
  ASSERT_TRUE(boxes.is_object());
  script += tapBox(menu + 15, boxes["name"]) + at(menu + 18, R"(text "Zoë K#1")") +
            at(menu + 19, "text-key Backspace") + at(menu + 20, "text-key Enter") +
            tapBox(menu + 22, boxes["server"]) + at(menu + 25, R"(text "http://127.0.0.1:1")") +
            at(menu + 26, "text-key Enter") + tapBox(menu + 28, boxes["toggle"]);

  const std::string data = tokenFolder("data");
  d = launch(data, script);
  const json panel = entity(d, "o_online_panel");
  ASSERT_FALSE(panel.is_null());
  EXPECT_EQ(panel["name"], "Zoë K#");
  EXPECT_EQ(panel["server"], "http://127.0.0.1:1");
  EXPECT_EQ(panel["posting"], true);
  EXPECT_TRUE(panel["editing"].is_null());
  EXPECT_EQ(entity(d, "o_online_scores")["name"], "Zoë K#");
  std::ifstream saved(data + "/online.json");
  std::stringstream text;
  text << saved.rdbuf();
  EXPECT_EQ(json::parse(text.str(), nullptr, false),
            json({{"posting", true}, {"name", "Zoë K#"}, {"server", "http://127.0.0.1:1"}}));

  // The next launch posts as it was left, without a word of settings.
  d = launch(data, "");
  json poster = entity(d, "o_online_scores");
  ASSERT_FALSE(poster.is_null());
  EXPECT_EQ(poster["active"], true);
  EXPECT_EQ(poster["name"], "Zoë K#");
  EXPECT_EQ(poster["url"], "http://127.0.0.1:1/api/v1/runs");

  // A damaged file: offline, and the file kept as it was.
  std::ofstream(data + "/online.json") << "{\"posting\": tru";
  d = launch(data, "");
  EXPECT_TRUE(entity(d, "o_online_scores").is_null());
  std::ifstream kept(data + "/online.json.damaged");
  std::stringstream damaged;
  damaged << kept.rdbuf();
  EXPECT_EQ(damaged.str(), "{\"posting\": tru");

  // Without the file, a settings file with a server posts as it always did.
  std::filesystem::remove(data + "/online.json");
  std::ofstream(path("online-settings.json"))
      << R"({"promo_base": "http://127.0.0.1:1/app_promo/", "score_server": "http://127.0.0.1:1",
            "player_name": "Ann"})";
  d = launch(data, "", path("online-settings.json"));
  poster = entity(d, "o_online_scores");
  ASSERT_FALSE(poster.is_null());
  EXPECT_EQ(poster["active"], true);
  EXPECT_EQ(poster["name"], "Ann");
}

}  // namespace
