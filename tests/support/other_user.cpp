/*
 * Makes a temporary account and runs a socket listener under it in a forked child. The test
 * process needs root, both for useradd and for the child to change its ids. Two pipes lead back
 * from the child: one carries a single byte once it listens, the other the bytes its peers send,
 * which take() collects. An OtherUser has to outlive the listeners and commands that use its ids,
 * as its destructor removes the account.
 */
#include "support/other_user.hpp"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <stdexcept>

namespace {

// Gives the program's exit status, 127 when it cannot be executed, and -1 when the fork fails or a
// signal ends it.
int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // execvp takes pointers to writable text, so they point into this copy, which must stay
  // unchanged until the call.
  std::vector<std::string> copy = args;
  for (std::string& arg : copy) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

bool can_make_other_user() { return ::geteuid() == 0; }

OtherUser::OtherUser() {
  // Unique per test process; no home, no login.
  name = "tarnwick-t" + std::to_string(::getpid());
  if (run({"useradd", "--no-create-home", "--shell", "/usr/sbin/nologin", "--user-group", name}) != 0) {
    throw std::runtime_error("useradd " + name + " failed");
  }
  const passwd* entry = ::getpwnam(name.c_str());
  if (entry == nullptr) {
    // The destructor does not run after a constructor throws, so the new account is removed here.
    run({"userdel", name});
    throw std::runtime_error("no entry for " + name);
  }
  uid = entry->pw_uid;
  gid = entry->pw_gid;
}

OtherUser::~OtherUser() { run({"userdel", name}); }

std::vector<std::string> OtherUser::run_as() const {
  return {"/usr/bin/setpriv", "--reuid=" + std::to_string(uid), "--regid=" + std::to_string(gid),
          "--clear-groups", "--"};
}

ListenerAsOther::ListenerAsOther(const OtherUser& user, const std::string& name, bool abstract,
                                 const std::string& answer) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::size_t at = abstract ? 1 : 0;
  if (at + name.size() >= sizeof address.sun_path) throw std::runtime_error("socket name too long: " + name);
  std::memcpy(address.sun_path + at, name.data(), name.size());
  // An abstract name is delimited by this length alone, so it must be exact. For the six
  // characters of /tmp/s both forms add 7 to the offset: a path counts its closing NUL, an
  // abstract name its leading one.
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + at + name.size() + (abstract ? 0 : 1));
  int ready[2];
  int bytes[2];
  if (::pipe(ready) != 0 || ::pipe(bytes) != 0) throw std::runtime_error("pipe failed");
  pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::close(ready[0]);
    ::close(bytes[0]);
    // The user id goes last: once root is given up, the groups can no longer be changed.
    if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) ::_exit(1);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0 || ::bind(s, reinterpret_cast<const sockaddr*>(&address), length) != 0 || ::listen(s, 16) != 0) {
      ::_exit(1);
    }
    (void)!::write(ready[1], "r", 1);
    // Connections are served one after another, with a single read of up to 256 bytes each, until
    // the parent kills the child.
    for (;;) {
      const int peer = ::accept(s, nullptr, nullptr);
      if (peer < 0) continue;
      char buffer[256];
      const ssize_t n = ::read(peer, buffer, sizeof buffer);
      if (n > 0) (void)!::write(bytes[1], buffer, static_cast<std::size_t>(n));
      if (n > 0 && !answer.empty()) (void)!::write(peer, answer.data(), answer.size());
      if (!answer.empty()) ::close(peer);  // else held open, silent
    }
  }
  ::close(ready[1]);
  ::close(bytes[1]);
  report = bytes[0];
  ::fcntl(report, F_SETFL, O_NONBLOCK);
  char byte = 0;
  // Waits for the child's byte; if the child exits first, the read meets end of file instead of
  // blocking.
  const bool listening = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  if (!listening) {
    this->~ListenerAsOther();
    throw std::runtime_error("the other user's listener did not start at " + name);
  }
}

ListenerAsOther::~ListenerAsOther() {
  if (pid > 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  if (report >= 0) ::close(report);
  report = -1;
}

// The pipe is non-blocking, so the loop ends when it is empty. The result holds everything since
// the start, not just the newest bytes.
const std::string& ListenerAsOther::take() {
  char buffer[256];
  for (ssize_t n; (n = ::read(report, buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  return received;
}
