/*
 * Answers HTTP requests with single files of one folder, chosen by a strict name pattern. The
 * constructor checks the folder and installs the handlers; bind() must then succeed before run(),
 * which blocks while requests are served. A request goes from its handler to serve(), which tests
 * the name, then to read(), which opens the file and fills the body, and last to the logger.
 * Handlers may run on several threads at once: they only read the root, and the log has a mutex.
 * Two atomic flags let stop() come from another thread at any moment around run().
 */
#include "server/promo_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "engine/excerpt.h"

namespace zel {

// Cuts the fixed start and the extension off and tests what is left: "_house_aYRT10.png" with
// ".png" leaves "aYRT10", whose slot is "10".
bool promoSlotFile(std::string_view name, std::string_view extension) {
  constexpr std::string_view kStart = "_house_";
  if (!name.starts_with(kStart) || !name.ends_with(extension)) return false;
  name.remove_prefix(kStart.size());
  name.remove_suffix(extension.size());
  // The length test comes first, as name[0] and the substr calls below rely on it.
  if (name.size() < 4 || (name[0] != 'i' && name[0] != 'a') || name.substr(1, 3) != "YRT")
    return false;
  const std::string_view slot = name.substr(4);
  if (slot == "10" || slot == "11") return true;
  // One digit only, so "01" and "12" both fail; the two slots of two digits were taken above.
  return slot.size() == 1 && slot[0] >= '0' && slot[0] <= '9';
}

struct PromoServer::Impl {
  std::string root;
  LogFn log;
  std::mutex logMutex;
  httplib::Server server;
  std::string host;
  // -1 until bind() succeeds, and again after one that fails.
  int port = -1;
  // A stop that comes before the server is up must still stop it.
  std::atomic<bool> stopAsked{false};
  // True from run()'s start to its end; it tells stop() whether there is a server coming up to
  // wait for.
  std::atomic<bool> inRun{false};

  // Requests finish on several threads; the mutex lets one line at a time reach the callback,
  // which therefore needs no lock of its own.
  void say(const std::string& line) {
    std::lock_guard lock(logMutex);
    if (log) log(lineSafe(line));
  }

  // The file's bytes, read through no link and only when it is a plain
  // file of the folder itself. False (with the status to answer) otherwise.
  bool read(const std::string& name, std::string& out, int& status) const {
    const int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) {
      status = 500;
      return false;
    }
    // O_NOFOLLOW makes the open fail when the name is a symbolic link. O_NONBLOCK keeps it from
    // hanging on a FIFO that has no writer; the S_ISREG test then refuses the FIFO.
    const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    ::close(dir);
    status = 404;
    if (fd < 0) return false;
    struct stat st {};
    // Asks the open descriptor, not the path, so the file tested is the file read even if the name
    // is replaced in between.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && st.st_size > kMaxFile) {
      status = 500;
      ok = false;
    }
    if (ok) {
      out.resize(static_cast<std::size_t>(st.st_size));
      std::size_t done = 0;
      // One read may give fewer bytes than asked for. If the file shrank after fstat, say from 100
      // bytes to 60, the loop ends at 60 and the resize below cuts the body to that.
      while (done < out.size()) {
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
      }
      out.resize(done);
    }
    ::close(fd);
    return ok;
  }

  void serve(const httplib::Request& req, httplib::Response& res, std::string_view extension,
             const char* type) {
    const std::string& path = req.path;
    std::string name;
    // A path outside kBasePath leaves the name empty, which promoSlotFile refuses, so it gets the
    // same 404 as a wrong name.
    if (path.starts_with(kBasePath)) name = path.substr(kBasePath.size());
    if (!promoSlotFile(name, extension)) {
      res.status = 404;
      return;
    }
    std::string body;
    int status = 404;
    if (!read(name, body, status)) {
      res.status = status;
      return;
    }
    res.status = 200;
    res.set_content(std::move(body), type);
  }
};

PromoServer::PromoServer(std::string root, LogFn log) : impl_(std::make_unique<Impl>()) {
  struct stat st {};
  if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    throw std::runtime_error("not a folder: " + excerpt(root));
  impl_->root = std::move(root);
  impl_->log = std::move(log);
  httplib::Server& s = impl_->server;
  // Nothing the game sends is large or slow.
  s.set_payload_max_length(1024);
  s.set_read_timeout(5, 0);
  s.set_write_timeout(5, 0);
  s.set_keep_alive_timeout(5);
  // The handlers keep this plain pointer. It stays valid because Impl lives on the heap and owns
  // the server that holds them.
  Impl* impl = impl_.get();
  s.Get(R"(/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->serve(req, res, ".png", "image/png");
  });
  s.Post(R"(/.*)", [impl](const httplib::Request& req, httplib::Response& res) {
    impl->serve(req, res, ".php", "text/plain; charset=utf-8");
  });
  // Every other method finds nothing either.
  const auto refuse = [](const httplib::Request&, httplib::Response& res) { res.status = 405; };
  s.Put(R"(/.*)", refuse);
  s.Delete(R"(/.*)", refuse);
  s.Patch(R"(/.*)", refuse);
  s.set_logger([impl](const httplib::Request& req, const httplib::Response& res) {
    impl->say(req.method + " " + excerpt(req.path) + " " + std::to_string(res.status) + " " +
              std::to_string(res.body.size()) + " bytes from " + req.remote_addr);
  });
}

PromoServer::~PromoServer() {
  stop();
}

int PromoServer::bind(const std::string& host, int port) {
  impl_->host = host;
  if (port == 0)
    impl_->port = impl_->server.bind_to_any_port(host.c_str());
  else
    impl_->port = impl_->server.bind_to_port(host.c_str(), port) ? port : -1;
  return impl_->port;
}

void PromoServer::run() {
  // Set before stopAsked is read, while stop() writes stopAsked before it reads inRun. Whichever
  // comes first, either run() sees the stop or stop() sees the run and waits; swapping either pair
  // could lose a stop.
  impl_->inRun = true;
  if (!impl_->stopAsked) impl_->server.listen_after_bind();
  impl_->inRun = false;
}

bool PromoServer::running() const {
  return impl_->server.is_running();
}

void PromoServer::stop() {
  impl_->stopAsked = true;
  // Between run()'s start and the server being up, a stop would be lost.
  while (impl_->inRun && !impl_->server.is_running())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  impl_->server.stop();
}

std::string PromoServer::baseAddress() const {
  const std::string& h = impl_->host;
  // An IPv6 host needs brackets to keep its colons apart from the port's: "::1" is shown as
  // "[::1]".
  const std::string shown = h.find(':') != std::string::npos ? "[" + h + "]" : h;
  return "http://" + shown + ":" + std::to_string(impl_->port) + std::string(kBasePath);
}

}  // namespace zel
