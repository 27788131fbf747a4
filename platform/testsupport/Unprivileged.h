// Test support: makes the calling process one that file permissions on
// changes apply to. Tests often run as root, who writes through read-only
// files and folders; a check of such refusals runs in a child process (a
// gtest death test) that first calls DropRootPrivileges. Header only.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

namespace testsupport {

// As root, gives up the capabilities that let root write past file
// permissions (CAP_DAC_OVERRIDE, CAP_FOWNER), in the effective, permitted
// and inheritable sets; otherwise does nothing. The capability to read and
// search every folder stays, so a check reaches its files wherever the tree
// lies (under a home folder other users cannot enter, too): becoming another
// user would not. Exits the process with 99 when it cannot, so that a check
// never passes by writing as root after all.
inline void DropRootPrivileges() {
  if (geteuid() != 0) return;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  auto fail = [] {
    std::fputs("cannot leave root\n", stderr);
    _exit(99);
  };
  if (syscall(SYS_capget, &header, data) != 0) fail();
  for (int cap : {CAP_DAC_OVERRIDE, CAP_FOWNER}) {
    uint32_t bit = 1u << (cap % 32);
    data[cap / 32].effective &= ~bit;
    data[cap / 32].permitted &= ~bit;
    data[cap / 32].inheritable &= ~bit;
  }
  if (syscall(SYS_capset, &header, data) != 0) fail();
  __user_cap_data_struct check[_LINUX_CAPABILITY_U32S_3]{};
  if (syscall(SYS_capget, &header, check) != 0) fail();
  for (int cap : {CAP_DAC_OVERRIDE, CAP_FOWNER})
    if (check[cap / 32].effective & (1u << (cap % 32))) fail();
}

}  // namespace testsupport
