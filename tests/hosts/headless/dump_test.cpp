// The dump's "platform" object: the record the opener and the share sheet
// feed whatever is behind them, and the question on show.
#include <gtest/gtest.h>

#include "hosts/headless/state_dump.h"
#include "menus/NUXo_rate_init.h"
#include "services/desktop_url_opener.h"
#include "engine/platform_record.h"
#include "engine/question.h"
#include "services/modal_question.h"
#include "support/test_world.h"

namespace zel {
namespace {

// A system sheet that can be made to fail.
class FlakySheet : public ShareSheet {
 public:
  // Each call returns whatever ok holds at that moment, so a test can turn one sheet from working
  // to failing between two shares.
  bool share(const std::string&) override { return ok; }
  bool ok = true;
};

// Both recorders write to the same record: one wraps an opener that accepts, the other one whose
// program path does not exist. Four links go in and two stay, because a refused or failed open
// must leave no entry.
TEST(PlatformRecord, KeepsWhatTheSystemTookInOrderAndNothingElse) {
  PlatformRecord record;
  RecordingUrlOpener system;
  DesktopUrlOpener missing("/nonexistent/zelvoro-opener");
  RecordedUrlOpener urls(system, record);
  RecordedUrlOpener broken(missing, record);
  EXPECT_EQ(urls.open("https://a.example/1"), UrlOpener::Result::opened);
  EXPECT_EQ(urls.open("javascript:alert(1)"), UrlOpener::Result::refused);
  EXPECT_EQ(broken.open("https://a.example/2"), UrlOpener::Result::failed);
  EXPECT_EQ(urls.open("market://details?id=x"), UrlOpener::Result::opened);
  EXPECT_EQ(record.opened,
            (std::vector<std::string>{"https://a.example/1", "market://details?id=x"}));

  FlakySheet sheet;
  RecordedShareSheet share(sheet, record);
  EXPECT_FALSE(record.clipboard);
  EXPECT_TRUE(share.share("https://a.example/s1"));
  sheet.ok = false;
  // A failed share must leave the clipboard as it was, neither cleared nor overwritten, so the
  // expected value is still the link of the first share.
  EXPECT_FALSE(share.share("https://a.example/s2"));
  EXPECT_EQ(record.clipboard, "https://a.example/s1");
}

TEST(StateDump, ThePlatformObjectShowsTheRecordAndTheQuestionOnShow) {
  test::TestGame g;
  ASSERT_TRUE(g.runUntilScreen("menu"));
  PlatformRecord record;
  // With nothing recorded, opened is an empty array, while clipboard and question are null rather
  // than missing or empty strings.
  nlohmann::json p = dumpState(*g.world, *g.game, record)["platform"];
  EXPECT_EQ(p, nlohmann::json::parse(R"({"opened": [], "clipboard": null, "question": null})"));

  record.opened = {"https://a.example/1"};
  record.clipboard = "https://a.example/s";
  // The asker is dereferenced at once, so the run to the menu above has to come first: it must
  // have brought a NUXo_rate_init into the world.
  const int handle = g.question.ask(*g.first<NUXo_rate_init>(), "Sure?", "Yes", "No");
  p = dumpState(*g.world, *g.game, record)["platform"];
  EXPECT_EQ(p["opened"], nlohmann::json::array({"https://a.example/1"}));
  EXPECT_EQ(p["clipboard"], "https://a.example/s");
  // The expected buttons come from the same layout function and the current view, so this checks
  // that each is written as x, y, width, height, not where it sits.
  const auto l = ModalQuestion::layout(g.world->view());
  EXPECT_EQ(p["question"], (nlohmann::json{{"handle", handle},
                                           {"text", "Sure?"},
                                           {"yes", {l.yes.x, l.yes.y, l.yes.w, l.yes.h}},
                                           {"no", {l.no.x, l.no.y, l.no.w, l.no.h}}}));
}

}  // namespace
}  // namespace zel
