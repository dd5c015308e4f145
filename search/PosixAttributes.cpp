// SPDX-License-Identifier: GPL-3.0-or-later
// The POSIX side of the attribute set.

#include "search/PosixAttributes.h"

#include "search/DirEnum.h"

#include <sys/stat.h>

namespace {

// statfs f_type values. Several have no name in <linux/magic.h>, so all are
// spelt out here as the kernel defines them.
constexpr unsigned long KernelFsTypes[] = {
    0x9fa0,     // proc
    0x62656572, // sysfs
    0x1cd1,     // devpts
    0x27e0eb,   // cgroup
    0x63677270, // cgroup2
    0x64626720, // debugfs
    0x74726163, // tracefs
    0x73636673, // securityfs
    0x6165676c, // pstore
    0xcafe4a11, // bpf
    0x62656570, // configfs
    0xde5e81e4, // efivarfs
    0x19800202, // mqueue
    0x958458f6, // hugetlbfs
    0x65735543, // fusectl
    0x42494e4d, // binfmt_misc
    0x0187,     // autofs
};

constexpr unsigned long TmpfsType = 0x01021994;
constexpr unsigned long RamfsType = 0x858458f6;

std::string_view NextField(std::string_view& Line)
{
    while (!Line.empty() && Line.front() == ' ')
        Line.remove_prefix(1);
    const std::size_t End = Line.find(' ');
    const std::string_view Field = Line.substr(0, End);
    Line.remove_prefix(End == std::string_view::npos ? Line.size() : End);
    return Field;
}

} // namespace

unsigned PosixAttributes(std::string_view Name, unsigned Mode, bool KernelFsRoot)
{
    unsigned A = 0;
    if (!Name.empty() && Name.front() == '.')
        A |= faHidden;
    if (S_ISDIR(Mode)) {
        A |= faDirectory;
        if (KernelFsRoot)
            A |= faSysFile;
    }
    if (S_ISLNK(Mode))
        A |= faReparsePoint;
    if (!(Mode & S_IWUSR))
        A |= faReadOnly;
    return A;
}

bool IsKernelFsType(unsigned long FsType)
{
    // f_type is a signed word; types with the top bit set come back sign
    // extended on 64-bit systems.
    const unsigned long Type = FsType & 0xffffffffUL;
    for (unsigned long T : KernelFsTypes)
        if (T == Type)
            return true;
    return false;
}

bool MayBeDevtmpfs(unsigned long FsType)
{
    const unsigned long Type = FsType & 0xffffffffUL;
    return Type == TmpfsType || Type == RamfsType;
}

bool MountinfoSaysDevtmpfs(std::string_view Mountinfo, unsigned Major, unsigned Minor)
{
    // Each line: id parent major:minor root mountpoint options [optional
    // fields...] - fstype source superoptions
    const std::string Device = std::to_string(Major) + ":" + std::to_string(Minor);
    while (!Mountinfo.empty()) {
        const std::size_t Eol = Mountinfo.find('\n');
        std::string_view Line = Mountinfo.substr(0, Eol);
        Mountinfo.remove_prefix(Eol == std::string_view::npos ? Mountinfo.size() : Eol + 1);

        NextField(Line); // mount id
        NextField(Line); // parent id
        if (NextField(Line) != Device)
            continue;
        for (std::string_view F = NextField(Line); !F.empty(); F = NextField(Line)) {
            if (F == "-") {
                if (NextField(Line) == "devtmpfs")
                    return true;
                break;
            }
        }
    }
    return false;
}
