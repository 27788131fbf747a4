// Test support: makes the calling process one that file permissions apply
// to. Tests often run as root, who writes through read-only files and
// folders; a check of such refusals runs in a child process (a gtest death
// test) that first calls DropRootPrivileges. Header only.
#pragma once

#include <grp.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

// As root, becomes the unprivileged user "nobody" (65534); otherwise does
// nothing. Exits the process with 99 when it cannot, so that a check never
// passes by running as root after all.
inline void DropRootPrivileges() {
  if (geteuid() != 0) return;
  if (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0 || geteuid() == 0) {
    std::fputs("cannot leave root\n", stderr);
    _exit(99);
  }
}

}  // namespace testsupport
