#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>

#include "engine/question.h"

namespace zel {

// The in-game box: a panel in the middle of the view over a dimmed game,
// the question wrapped inside, the "no" button on the left and the "yes"
// button on the right. A button answers when a touch that went down on it
// is lifted on it; Back answers no. While it shows it takes every touch and
// key except R (the program's restart) and the app going to or coming from
// the background. Questions asked while one shows wait their turn. A
// question whose asker has ended (the program restarted) has nobody to
// answer and is dropped.
class ModalQuestion : public QuestionService {
 public:
  int ask(const Entity& asker, const std::string& text, const std::string& yes,
          const std::string& no) override;
  std::optional<ShownQuestion> shown(const ViewRect& view) const override;
  bool showing() const override { return front() != nullptr; }
  bool take(const InputEvent& event, const ViewRect& view) override;
  void draw(Canvas& canvas, const ViewRect& view) const override;

  // The layout in a view: the panel, the text area and the two buttons.
  struct Layout {
    BoxRect panel;
    BoxRect text;
    BoxRect yes;
    BoxRect no;
  };
  static Layout layout(const ViewRect& view);

 private:
  enum class Button { none, yes, no };
  struct Question {
    int handle = 0;
    World* world = nullptr;
    std::uint64_t asker = 0;
    std::string text;
    std::string yes;
    std::string no;
  };

  // The first question whose asker is still there.
  const Question* front() const;
  void dropEnded();
  void answer(int status);

  std::deque<Question> queue_;
  int next_handle_ = 1;
  Button armed_ = Button::none;  // the button the touch went down on
  bool held_ = false;
  double tx_ = 0;
  double ty_ = 0;
};

}  // namespace zel
