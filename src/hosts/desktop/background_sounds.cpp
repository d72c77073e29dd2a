/*
 * Synthesises sounds on a worker thread and hands them over when a target connects. The worker
 * shares only stop_ with the caller and returns its list through the future; target_ and early_
 * have no lock, so connect, add and play belong on one thread.
 */
#include "hosts/desktop/background_sounds.h"

namespace zel {

BackgroundSounds::BackgroundSounds(std::vector<SoundRecipe> recipes) {
  making_ = std::async(std::launch::async, [this, recipes = std::move(recipes)] {
    Made made;
    for (const SoundRecipe& r : recipes) {
      if (stop_) break;
      made.emplace_back(r.name, r.make());
    }
    return made;
  });
}

BackgroundSounds::~BackgroundSounds() {
  // Checked between sounds, so the wait lasts at most one synthesis.
  stop_ = true;
  if (making_.valid()) making_.wait();
}

void BackgroundSounds::connect(SoundService& target) {
  target_ = &target;
  if (making_.valid()) {
    Made made;
    try {
      // Blocks until the worker ends and rethrows what it threw, which leaves made empty.
      made = making_.get();
    } catch (const std::exception&) {
      // Out of memory while synthesising: the game plays without those sounds.
    }
    for (auto& [name, pcm] : made) target_->add(name, pcm);
  }
  for (auto& [name, pcm] : early_) target_->add(name, pcm);
  early_.clear();
}

void BackgroundSounds::add(const std::string& name, const Pcm& samples) {
  if (target_)
    target_->add(name, samples);
  else
    early_.emplace_back(name, samples);
}

void BackgroundSounds::play(const std::string& name) {
  if (target_) target_->play(name);
}

}  // namespace zel
