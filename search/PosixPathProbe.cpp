// SPDX-License-Identifier: GPL-3.0-or-later
// POSIX side of the path probe: one stat, links followed.

#include "search/PathProbe.h"

#include "PosixErrorText.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/statfs.h>

TPathProbe ProbePath(const std::string& Path)
{
    struct stat St {};
    if (::stat(Path.c_str(), &St) != 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return {TPathKind::Missing, {}};
        return {TPathKind::Error, DirStatusOfErrno(errno).Reason};
    }
    if (S_ISDIR(St.st_mode))
        return {TPathKind::Folder, {}};
    if (S_ISREG(St.st_mode))
        return {TPathKind::Regular, {}};
    return {TPathKind::Other, {}};
}

bool OnNetworkFileSystem(const std::string& Path)
{
    struct statfs Fs {};
    if (::statfs(Path.c_str(), &Fs) != 0)
        return false;
    // The file system's type, as the kernel names it (linux/magic.h).
    switch (static_cast<unsigned long>(Fs.f_type)) {
    case 0x6969UL:     // NFS
    case 0x517BUL:     // SMB
    case 0xFE534D42UL: // SMB2
    case 0xFF534D42UL: // CIFS
    case 0x65735546UL: // FUSE: sshfs, rclone and the like
    case 0x73757245UL: // Coda
    case 0x5346414FUL: // AFS
    case 0x6B414653UL: // kAFS
    case 0x00C36400UL: // Ceph
    case 0x19830326UL: // FhGFS/BeeGFS
    case 0x47504653UL: // GPFS
    case 0x0BD00BD0UL: // Lustre
        return true;
    default: return false;
    }
}
