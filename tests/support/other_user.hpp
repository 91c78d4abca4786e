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
