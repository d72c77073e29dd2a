#pragma once

#include <string>

#include "core/game_entity.h"
#include "core/online_choice.h"
#include "menus/o_button_common.h"

namespace zel {

// The online panel, over the leaderboards view: the player's name, the
// switch that posts runs to the score server, the public id and the
// server's address (shown only, where the platform fixes it). A press on
// the name or the address types into it through the platform's text entry:
// Enter keeps the text when the board would take it, Escape (or Back) keeps
// the old one, and a press elsewhere keeps it as Enter would, or the old one
// when it would not be taken. Each change is saved at once (online.json)
// and the poster follows it; nothing is posted before the switch is on.
// A press outside the panel or Back closes it, once the finger is lifted.
class o_online_panel : public GameEntity {
 public:
  ZEL_ENTITY_TYPE(o_online_panel, GameEntity);
  static constexpr int kDepth = -5200;  // above the leaderboards and their button
  static constexpr std::size_t kMaxNameChars = 20;

  enum class Field { none, name, server };

  struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
    bool contains(double px, double py) const {
      return px >= left && px < right && py >= top && py < bottom;
    }
  };
  // Where everything stands, in canvas units, for the current view.
  struct Layout {
    Box panel, name, toggle, server;
    double titleY, postY, idY, serverLabelY, nameLabelY, noteY, footY;
  };
  Layout layout() const;

  const char* type() const override { return "o_online_panel"; }
  void onCreate() override;
  void onGlobalPress() override;
  void onKey(Key k) override;
  void onText(const InputEvent& e) override;
  void onStep() override;
  void onDraw(Canvas& canvas) override;
  void onDestroy() override;
  // Also when the program restarts under it: the typing ends with the field.
  ~o_online_panel() override;
  void dumpFields(nlohmann::json& out) const override;

  Field editing() const { return editing_; }
  const std::string& typed() const { return typed_; }
  const std::string& note() const { return note_; }
  bool closing() const { return closing_; }
  bool serverFixed() const;

  static constexpr const char* kTitle = "ONLINE";
  static constexpr const char* kNameRefused = "A name is 1 to 20 characters";
  static constexpr const char* kServerRefused = "An address starts with http:// or https://";
  static constexpr const char* kServerFirst = "Enter the server's address first";
  static constexpr const char* kNotSaved = "Could not save: kept until the game closes";
  static constexpr const char* kPostingOn = "Your runs go to the online boards";
  static constexpr const char* kPostingOff = "Nothing is sent while this is off";
  static constexpr const char* kTypingName = "Type your name, Enter to keep it";
  static constexpr const char* kTypingServer = "Type the address, Enter to keep it";
  static constexpr const char* kFoot = "Tap outside or press Back to close";

 private:
  void startEditing(Field f);
  // Keeps the typed text when it can be taken (true), else the old one;
  // with `stay`, a refused text stays in the field to be put right.
  bool finishEditing(bool stay);
  void cancelEditing();
  void endEntry();
  void togglePosting();
  void commit(const OnlineChoice& next);
  std::string shownName() const;

  Field editing_ = Field::none;
  std::string typed_;
  std::string note_;
  bool closing_ = false;
  bool typingOwned_ = false;  // the platform's entry is ours
  std::string serverAtOpen_;
};

// The button of the leaderboards view that opens the online panel.
class o_button_online : public o_button_common {
 public:
  ZEL_ENTITY_TYPE(o_button_online, o_button_common);
  static constexpr int kDepth = -5001;  // above the leaderboards view
  const char* type() const override { return "o_button_online"; }
  void onCreate() override;
  void pressed() override;
};

}  // namespace zel
