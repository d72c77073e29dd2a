#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zel {

// Seeded random numbers with the three kinds of draws the game uses. The
// arithmetic is ours (not std::uniform_*_distribution, whose results differ
// between standard libraries), so a seed replays the same run everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed = 1) { seed_(seed); }
  void seed_(std::uint64_t seed);
  std::uint64_t seed() const { return seed_value_; }

  // Whole number from a to b, both included (a > b swaps them).
  int irandom_range(int a, int b);
  // Real in [0, n).
  double random(double n);
  // Real in [a, b).
  double random_range(double a, double b);
  // One value of a list, uniformly.
  template <class T>
  const T& choose(const std::vector<T>& list) {
    if (list.empty()) throw std::logic_error("choose from an empty list");
    return list[static_cast<std::size_t>(irandom_range(0, static_cast<int>(list.size()) - 1))];
  }

  std::uint64_t next();  // raw 64 bits

 private:
  std::uint64_t seed_value_ = 1;
  std::uint64_t s_[4] = {};
};

// A seed nobody can predict, for the launches that are not given one.
std::uint64_t unpredictableSeed();

// The debug log takes one line at a time.
class Log {
 public:
  virtual ~Log() = default;
  virtual void line(std::string_view text) = 0;
};

class NullLog : public Log {
 public:
  void line(std::string_view) override {}
};

// Writes each line to a stream (stderr, or a file it owns), flushed, so the
// log survives a crash.
class StreamLog : public Log {
 public:
  static std::unique_ptr<StreamLog> toStderr();
  // Throws std::runtime_error with a one-line message when the file cannot be opened.
  static std::unique_ptr<StreamLog> toFile(const std::string& path);
  void line(std::string_view text) override;

 private:
  std::ofstream file_;
  bool stderr_ = false;
};

// Keeps the lines, for tests.
class RecordingLog : public Log {
 public:
  void line(std::string_view text) override { lines.emplace_back(text); }
  std::vector<std::string> lines;
};

// Exclusive ownership of a data folder, held from Storage::claim until this
// object ends (or the process does: the system drops the lock of a process
// that dies, so a crash never locks the player out).
class FolderLock {
 public:
  FolderLock() = default;
  ~FolderLock();
  FolderLock(FolderLock&& other) noexcept;
  FolderLock& operator=(FolderLock&& other) noexcept;
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // False for a folder that cannot be written, which is used without a lock.
  bool held() const { return fd_ >= 0; }

 private:
  friend class Storage;
  explicit FolderLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// For tests of what a crash leaves on disk: when set, called with the name of
// each step of a write or a removal ("open", "write", "fchmod", "fsync",
// "close", "rename", "open folder", "fsync folder", "unlink") just before
// it runs, so a test can end the process there. Nothing sets it in the game.
using FileStepHook = void (*)(std::string_view step);
void setFileStepHook(FileStepHook hook);

// One file of a change that writes several (Storage::writeTogether).
struct FileChange {
  std::string name;   // a plain file name of the folder
  std::string bytes;  // its new content
};

// The game's data folder. Every write goes to a temporary file in the same
// folder, is flushed to disk and renamed over the old file, so a crash or a
// full disk never leaves a half-written file behind.
class Storage {
 public:
  // `log`, when given, hears about the folder's lock, its clean-up and
  // damaged files.
  explicit Storage(std::string dir, Log* log = nullptr) : dir_(std::move(dir)), log_(log) {}
  // A storage without a folder: nothing reads back, every write "succeeds"
  // and no file is ever touched. Re-simulations (replays) save through it.
  static Storage nowhere() {
    Storage s("");
    s.nowhere_ = true;
    return s;
  }
  bool isNowhere() const { return nowhere_; }
  // $XDG_DATA_HOME/zelvoro, else ~/.local/share/zelvoro.
  static std::string defaultDir();

  // The empty file whose lock marks the folder as taken. It stays in the
  // folder: removing or replacing it would let two processes lock two
  // different files, so write() and remove() refuse this name.
  static constexpr std::string_view kLockName = "zelvoro.lock";

  const std::string& dir() const { return dir_; }
  std::string path(std::string_view name) const;

  // Only plain file names are accepted: no folders, no "..". A name that is
  // not one reads as missing and does not write.
  static bool validName(std::string_view name);

  std::optional<std::string> read(std::string_view name) const;
  bool exists(std::string_view name) const;
  // Atomic replace; creates the folder when needed. False when anything failed
  // (the old file is then untouched). `mode` is the new file's permissions
  // (0600 for a secret).
  bool write(std::string_view name, std::string_view data, unsigned mode = 0644) const;
  // The name of a file's backup copy: "<name>.bak".
  static std::string backupName(std::string_view name);
  // True when the file holds exactly these bytes.
  bool holds(std::string_view name, std::string_view data) const;
  // Writes the file, then the same bytes to its backup, each atomically, so
  // after a successful save the backup holds the newest record too; when
  // both hold the bytes already, the disk is left alone. False when the main
  // file could not be replaced (the backup is then untouched).
  bool writeWithBackup(std::string_view name, std::string_view data) const;
  bool remove(std::string_view name) const;

  // The journal of a change under way (writeTogether): it holds every file's
  // new bytes and a digest of the bytes it replaces.
  static constexpr std::string_view kJournalName = "zelvoro.journal";
  // Writes the files as one change: the journal first (atomically), then
  // each file with its backup (writeWithBackup), in order, then the journal
  // goes. A crash before the journal is in place leaves every file as it
  // was; a crash after it leaves the journal, from which the next claim()
  // finishes the change. False when a file could not be written: the
  // journal then stays for the next launch. Where not even the journal can
  // be written, the files are saved one after the other, as plain saves.
  bool writeTogether(const std::vector<FileChange>& files) const;
  // Finishes the change a crash cut off: every file of the journal that
  // does not hold its new bytes yet gets them, then the journal goes. A
  // journal whose files have changed since (neither their old bytes nor the
  // new: a build of the game that knows no journal has saved since) is out
  // of date and only removed; a damaged one is kept (keepDamaged) and
  // removed. The log says what was done. claim() calls it; only safe while
  // this process holds the folder.
  void finishCutOffChange() const;

  // Makes this process the folder's only user, before anything in it is read:
  // creates the folder, takes an exclusive lock on kLockName (not inherited
  // by programs the game starts), then removes the temporary files of
  // writes that never finished and finishes a change that a crash cut off
  // (finishCutOffChange). Throws DataFolderBusy when another process
  // holds the folder, std::runtime_error (one line) when the lock cannot be
  // taken. A folder that cannot be written at all gets no lock: nothing can
  // be saved there, so nothing can be lost; the log says so. The folders
  // inside are the game's to tidy (at its start-up, under this lock).
  FolderLock claim() const;
  // Whether `name` is one of the temporary files write() makes:
  // "<valid name>.tmp." and six letters or digits.
  static bool temporaryName(std::string_view name);
  // Removes the folder's temporary files (plain files only: links and
  // folders of that name stay); returns how many. Only safe while this
  // process holds the folder, when no write of ours can be under way.
  int removeStaleTemporaries() const;

  // The name under which a file refused whole is kept: "<name>.damaged".
  static std::string damagedName(std::string_view name);
  // Keeps the file `name`, which its reader refused whole because it is
  // `why`, as damagedName(name), replacing an older one, so the save that is
  // about to overwrite it does not lose it; the log says so in one line.
  // Empty files are not kept (there is nothing in them to look at). False
  // when nothing was kept.
  bool keepDamaged(std::string_view name, std::string_view why) const;
  // Where the folder cannot hold a second name for a file, a damaged file up
  // to this size is copied instead.
  static constexpr long long kMaxDamagedCopy = 64LL << 20;

 private:
  void logLine(const std::string& text) const;

  std::string dir_;
  Log* log_ = nullptr;
  bool nowhere_ = false;
};

class SoundService;
struct Device;
class SpriteAtlas;
class UrlOpener;
class ShareSheet;
class LeaderboardService;
class QuestionService;
class HttpService;
class TextEntry;

// What the platform hands to the game: every service behind its interface,
// each declared in its own header of the engine (sound.h, device.h,
// sprite.h, url_opener.h, share_sheet.h, leaderboard_service.h, question.h,
// http.h, text_entry.h) and made by a host or by the services (src/services).
// The world holds these for the whole launch; a null one does nothing.
struct Services {
  Random* rng = nullptr;  // gameplay draws
  // Cosmetic draws made by steps (menu balls, which splat plays): a stream
  // apart from the gameplay's; drawing never draws from it (World::drawRng).
  Random* fxRng = nullptr;
  Log* log = nullptr;
  Storage* storage = nullptr;
  SoundService* sound = nullptr;
  Device* device = nullptr;
  const SpriteAtlas* atlas = nullptr;
  // The ways out of the game; null ones do nothing.
  UrlOpener* urls = nullptr;
  ShareSheet* share = nullptr;
  LeaderboardService* leaderboard = nullptr;
  // The yes/no question; one drawn in the game's window takes the input
  // while it shows and is drawn above everything.
  QuestionService* question = nullptr;
  // HTTP; its answers are handed over at the start of phase 1.
  HttpService* http = nullptr;
  // Typing into a field of the game; null where nothing can be typed.
  TextEntry* textEntry = nullptr;
};

}  // namespace zel
