#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zel {

// Whether an address may be handed to the system: only web pages (http,
// https) and the two app stores (market, itms-apps), written as
// "scheme://rest" with something after the "//" and no spaces or control
// characters anywhere. Schemes compare without regard to case.
bool openableAddress(std::string_view address);

// Opens an address in the system browser or store, fire-and-forget.
class UrlOpener {
 public:
  enum class Result { opened, refused, failed };
  // An opening that was started but then failed: the system's opener ended
  // with an error (no browser, no handler for the scheme...).
  struct Failure {
    std::string address;
    std::string reason;  // one line: "exit status 3", "killed by signal 9"
  };
  virtual ~UrlOpener() = default;

  // Refuses every address that openableAddress rejects before anything runs.
  // `failed` means the system's opener could not even be started.
  Result open(const std::string& address) {
    if (!openableAddress(address)) return Result::refused;
    return launch(address) ? Result::opened : Result::failed;
  }

  // The openings that failed since the last call, oldest first. Never waits
  // for an opener that is still running.
  virtual std::vector<Failure> takeFailures() { return {}; }

 protected:
  // Hands an address that passed the check to the system.
  virtual bool launch(const std::string& address) = 0;
};

// Tests and headless runs: remembers what it was asked to open.
class RecordingUrlOpener : public UrlOpener {
 public:
  // How the pretend system takes an address: it opens it, cannot start its
  // opener, or starts one that fails afterwards (reported at the next
  // takeFailures, as "exit status 4").
  enum class Outcome { opens, cannotStart, failsLater };
  Outcome outcome = Outcome::opens;
  std::vector<std::string> opened;
  // Runs as an address is opened, so a test can look at the world just then.
  std::function<void(const std::string&)> onLaunch;

  std::vector<Failure> takeFailures() override { return std::exchange(later_, {}); }

 protected:
  bool launch(const std::string& address) override {
    if (onLaunch) onLaunch(address);
    opened.push_back(address);
    if (outcome == Outcome::failsLater) later_.push_back({address, "exit status 4"});
    return outcome != Outcome::cannotStart;
  }

 private:
  std::vector<Failure> later_;
};

}  // namespace zel
