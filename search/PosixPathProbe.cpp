// POSIX side of the path probe: one stat, links followed.

#include "search/PathProbe.h"

#include "PosixErrorText.h"

#include <cerrno>
#include <sys/stat.h>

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
