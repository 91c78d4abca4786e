#pragma once
// Another user of the machine, for the tests about what one user can do to
// another's overlay: a throwaway account made with useradd (the tests run as
// root) and removed with userdel when the object goes.
#include <sys/types.h>

#include <string>
#include <vector>

struct OtherUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;

  OtherUser();  // throws when the account cannot be made
  ~OtherUser();
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  // The start of a command line that runs a program as this user, with no
  // supplementary groups: setpriv, its options and "--".
  std::vector<std::string> run_as() const;
};

// Whether the tests may make another user (they run as root).
bool can_make_other_user();

// A Unix socket that the other user listens on, from a child process: at a
// path, or at an abstract name (the same text after a NUL, as libxcb tries
// an X server's). It reads what each connection sends, passes it on to the
// test and, when an answer is given, writes that back; with none it answers
// nothing, however long the peer waits.
struct ListenerAsOther {
  pid_t pid = -1;
  int report = -1;  // the bytes received, from the child
  std::string received;

  ListenerAsOther(const OtherUser& user, const std::string& name, bool abstract,
                  const std::string& answer = {});  // throws when it does not listen
  ~ListenerAsOther();
  ListenerAsOther(const ListenerAsOther&) = delete;
  ListenerAsOther& operator=(const ListenerAsOther&) = delete;

  // What has arrived so far, without waiting.
  const std::string& take();
};
