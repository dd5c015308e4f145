// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a POSIX file system's facts map onto the attribute set of a listing
// entry.

#include <string>
#include <string_view>

// Attributes of an entry from its name, its lstat mode and whether it is the
// root of a virtual kernel file system:
//   directory      the entry itself is a directory (links are not followed)
//   hidden         the name begins with "."
//   read-only      the owner-write bit is clear
//   reparse point  a symbolic link
//   system         a directory that is the root of a virtual kernel file system
//   archive        never
unsigned PosixAttributes(std::string_view Name, unsigned Mode, bool KernelFsRoot);

// True for the statfs types of the virtual kernel file systems: proc, sysfs,
// devpts, cgroup, cgroup2, debugfs, tracefs, securityfs, pstore, bpf, configfs,
// efivarfs, mqueue, hugetlbfs, fusectl, binfmt_misc and autofs. devtmpfs has
// no type of its own (it reports tmpfs or ramfs); see MountinfoSaysDevtmpfs.
bool IsKernelFsType(unsigned long FsType);

// True when the statfs type may stand for devtmpfs, which only the mount
// table can tell.
bool MayBeDevtmpfs(unsigned long FsType);

// True when the text of /proc/self/mountinfo has a devtmpfs mount of the
// device Major:Minor.
bool MountinfoSaysDevtmpfs(std::string_view Mountinfo, unsigned Major, unsigned Minor);
