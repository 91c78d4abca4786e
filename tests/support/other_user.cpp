#include "support/other_user.hpp"

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace {

int run(const std::vector<std::string>& args) {
  std::vector<char*> argv;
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
