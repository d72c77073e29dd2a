#include "engine/services.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>
#include <utility>
#include <vector>

#include "engine/errors.h"
#include "engine/excerpt.h"

namespace zel {

namespace {

std::uint64_t splitmix(std::uint64_t& x) {
  std::uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::uint64_t rotl(std::uint64_t x, int k) {
  return (x << k) | (x >> (64 - k));
}

}  // namespace

// xoshiro256**: small, fast and the same on every platform.
void Random::seed_(std::uint64_t seed) {
  seed_value_ = seed;
  std::uint64_t x = seed;
  for (auto& s : s_) s = splitmix(x);
}

std::uint64_t Random::next() {
  const std::uint64_t result = rotl(s_[1] * 5, 7) * 9;
  const std::uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = rotl(s_[3], 45);
  return result;
}

int Random::irandom_range(int a, int b) {
  if (a > b) std::swap(a, b);
  const std::uint64_t span = static_cast<std::uint64_t>(static_cast<std::int64_t>(b) - a) + 1;
  // Rejection keeps every value equally likely.
  const std::uint64_t limit = UINT64_MAX - UINT64_MAX % span;
  std::uint64_t r;
  do r = next();
  while (r >= limit);
  return static_cast<int>(a + static_cast<std::int64_t>(r % span));
}

double Random::random(double n) {
  const double unit = static_cast<double>(next() >> 11) * 0x1.0p-53;  // [0, 1)
  return unit * n;
}

double Random::random_range(double a, double b) {
  return a + random(b - a);
}

std::uint64_t unpredictableSeed() {
  std::random_device rd;
  std::uint64_t s = (static_cast<std::uint64_t>(rd()) << 32) ^ rd();
  s ^= static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  return s;
}

std::unique_ptr<StreamLog> StreamLog::toStderr() {
  auto log = std::unique_ptr<StreamLog>(new StreamLog());
  log->stderr_ = true;
  return log;
}

std::unique_ptr<StreamLog> StreamLog::toFile(const std::string& path) {
  auto log = std::unique_ptr<StreamLog>(new StreamLog());
  log->file_.open(path, std::ios::out | std::ios::app);
  if (!log->file_) throw std::runtime_error("cannot open log file " + excerpt(path));
  return log;
}

void StreamLog::line(std::string_view text) {
  std::ostream& out = stderr_ ? std::cerr : static_cast<std::ostream&>(file_);
  // One line whatever the text holds.
  out << lineSafe(text) << '\n';
  out.flush();
}

namespace {

FileStepHook fileStepHook = nullptr;

void fileStep(std::string_view name) {
  if (fileStepHook) fileStepHook(name);
}

}  // namespace

void setFileStepHook(FileStepHook hook) {
  fileStepHook = hook;
}

std::string Storage::defaultDir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg == '/')
    return std::string(xdg) + "/zelvoro";
  if (const char* home = std::getenv("HOME"); home && *home)
    return std::string(home) + "/.local/share/zelvoro";
  return ".zelvoro";
}

std::string Storage::path(std::string_view name) const {
  return (std::filesystem::path(dir_) / std::string(name)).string();
}

bool Storage::validName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

std::optional<std::string> Storage::read(std::string_view name) const {
  if (nowhere_ || !validName(name)) return std::nullopt;
  std::ifstream in(path(name), std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

bool Storage::exists(std::string_view name) const {
  std::error_code ec;
  return !nowhere_ && validName(name) && std::filesystem::is_regular_file(path(name), ec);
}

bool Storage::write(std::string_view name, std::string_view data, unsigned mode) const {
  // A new file under the lock's name would be a lock nobody holds.
  if (!validName(name) || name == kLockName) return false;
  if (nowhere_) return true;
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  const std::string target = path(name);
  std::string tmp = target + ".tmp.XXXXXX";
  fileStep("open");
  int fd = ::mkstemp(tmp.data());
  if (fd < 0) return false;
  bool ok = true;
  for (std::size_t done = 0; ok && done < data.size();) {
    fileStep("write");
    ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0)
      ok = false;
    else
      done += static_cast<std::size_t>(n);
  }
  if (ok) fileStep("fchmod");
  ok = ok && ::fchmod(fd, static_cast<mode_t>(mode)) == 0;
  if (ok) fileStep("fsync");
  ok = ok && ::fsync(fd) == 0;
  fileStep("close");
  ok = (::close(fd) == 0) && ok;
  if (ok) fileStep("rename");
  if (ok) ok = ::rename(tmp.c_str(), target.c_str()) == 0;
  if (!ok) {
    ::unlink(tmp.c_str());
    return false;
  }
  // Make the rename itself durable.
  fileStep("open folder");
  if (int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY); dfd >= 0) {
    fileStep("fsync folder");
    ::fsync(dfd);
    ::close(dfd);
  }
  return true;
}

std::string Storage::backupName(std::string_view name) {
  return std::string(name) + ".bak";
}

bool Storage::holds(std::string_view name, std::string_view data) const {
  if (nowhere_) return false;
  std::error_code ec;
  const auto size = std::filesystem::file_size(path(name), ec);
  return !ec && size == data.size() && read(name) == data;  // the size first: no large reads
}

bool Storage::writeWithBackup(std::string_view name, std::string_view data) const {
  if (holds(name, data) && holds(backupName(name), data)) return true;
  if (!write(name, data)) return false;
  // The main file is already new: a failed backup copy only leaves the
  // backup older, never the record.
  write(backupName(name), data);
  return true;
}

bool Storage::remove(std::string_view name) const {
  if (nowhere_) return false;
  if (!validName(name) || name == kLockName) return false;
  fileStep("unlink");
  std::error_code ec;
  return std::filesystem::remove(path(name), ec);
}

void Storage::logLine(const std::string& text) const {
  if (log_) log_->line(text);
}

FolderLock::~FolderLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the last descriptor drops the lock
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

namespace {

bool writableFolder(const std::string& dir) {
  struct stat st {};
  return ::stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(dir.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

FolderLock Storage::claim() const {
  if (nowhere_) return FolderLock();
  std::error_code ec;
  std::filesystem::create_directories(dir_, ec);
  const std::string lockPath = path(kLockName);
  const auto refuse = [&](const std::string& why) {
    return std::runtime_error("cannot lock the data folder " + excerpt(dir_) + ": " +
                              std::string(kLockName) + " " + why);
  };
  // Never through a link: the lock must be a file of this folder.
  constexpr int kFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | kFlags, 0644);
  // A lock file we may not write still locks (flock needs no write access).
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS))
    fd = ::open(lockPath.c_str(), O_RDONLY | kFlags);
  if (fd < 0) {
    const int err = errno;
    if (!writableFolder(dir_)) {
      logLine("data folder " + excerpt(dir_) + " cannot be written: nothing will be saved");
      return FolderLock();
    }
    if (err == ELOOP) throw refuse("is a link, not a plain file");
    if (err == EISDIR) throw refuse("is a folder, not a plain file");
    throw refuse(std::string("cannot be opened: ") + std::strerror(err));
  }
  FolderLock lock(fd);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) throw refuse("is not a plain file");
  int r;
  while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
  }
  if (r != 0) {
    if (errno == EWOULDBLOCK) throw DataFolderBusy();
    throw refuse(std::string("cannot be locked: ") + std::strerror(errno));
  }
  // Ours alone now: any temporary file left is from a write that was cut off.
  removeStaleTemporaries();
  finishCutOffChange();
  return lock;
}

bool Storage::temporaryName(std::string_view name) {
  // What mkstemp makes of "<name>.tmp.XXXXXX" in write().
  constexpr std::string_view kMark = ".tmp.";
  constexpr std::size_t kRandom = 6;
  if (name.size() <= kMark.size() + kRandom) return false;
  for (char c : name.substr(name.size() - kRandom))
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) return false;
  const std::string_view stem = name.substr(0, name.size() - kRandom - kMark.size());
  return name.substr(stem.size(), kMark.size()) == kMark && validName(stem);
}

int Storage::removeStaleTemporaries() const {
  if (nowhere_) return 0;
  const int dfd = ::open(dir_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return 0;
  std::vector<std::string> found;
  const int listFd = ::dup(dfd);
  if (DIR* d = listFd >= 0 ? ::fdopendir(listFd) : nullptr) {
    while (const dirent* e = ::readdir(d))
      if (temporaryName(e->d_name)) found.emplace_back(e->d_name);
    ::closedir(d);  // closes listFd
  } else if (listFd >= 0) {
    ::close(listFd);
  }
  int removed = 0;
  for (const std::string& name : found) {
    // Not through a link, and never a folder: only plain files of that name
    // are ours. unlinkat without AT_REMOVEDIR cannot remove a folder even if
    // one took the name since.
    struct stat st {};
    if (::fstatat(dfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
      continue;
    if (::unlinkat(dfd, name.c_str(), 0) == 0) ++removed;
  }
  ::close(dfd);
  if (removed > 0)
    logLine("removed " + std::to_string(removed) + " unfinished temporary file" +
            (removed == 1 ? "" : "s") + " from the data folder");
  return removed;
}

std::string Storage::damagedName(std::string_view name) {
  return std::string(name) + ".damaged";
}

bool Storage::keepDamaged(std::string_view name, std::string_view why) const {
  if (nowhere_ || !validName(name)) return false;
  const std::string kept = damagedName(name);
  const std::string from = path(name);
  const std::string to = path(kept);
  const std::string said = std::string(name) + ": " + std::string(why) + "; ";
  struct stat st {};
  if (::lstat(from.c_str(), &st) != 0) return false;
  if (S_ISREG(st.st_mode) && st.st_size == 0) {
    logLine(said + "nothing to keep");
    return false;
  }
  // A second name for the same bytes costs no copy, and the saves that
  // follow replace the file by a rename, which leaves the kept name holding
  // the old bytes. It is made under a temporary name and renamed over the
  // older copy (the newest one only), so a failure leaves the older one.
  bool ok = false;
  std::string tmp = to + ".tmp.XXXXXX";
  if (const int fd = ::mkstemp(tmp.data()); fd >= 0) {
    ::close(fd);
    ::unlink(tmp.c_str());  // only the name was wanted; the folder is ours alone
    ok = ::link(from.c_str(), tmp.c_str()) == 0 && ::rename(tmp.c_str(), to.c_str()) == 0;
    // Also when the rename found both names on one file and did nothing.
    ::unlink(tmp.c_str());
  }
  if (!ok && S_ISREG(st.st_mode) && st.st_size <= kMaxDamagedCopy) {
    // A file system without hard links: a copy.
    const auto data = read(name);
    ok = data && write(kept, *data);
  }
  logLine(said + (ok ? "kept as " + kept : "could not keep a copy"));
  return ok;
}

}  // namespace zel
