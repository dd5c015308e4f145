// SPDX-License-Identifier: GPL-3.0-or-later
#include "Win32TestTree.h"

#include "platform/Win32Text.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include <windows.h>
#include <winioctl.h>

namespace {

// Turns a path into its long form. MakeJunction relies on this form starting with a prefix of
// exactly four characters, which it replaces.
std::wstring Wide(const std::string& Path)
{
    std::wstring Out;
    if (!Win32LongPath(Path, Out))
        throw std::runtime_error("not a path: " + Path);
    return Out;
}

// The message joins the step, the path and the system's text for the calling thread's last error,
// which is read only when the step has failed.
void Check(bool Ok, const char* What, const std::string& Path)
{
    if (!Ok)
        throw std::runtime_error(std::string(What) + " " + Path + ": " + Win32ErrorText(::GetLastError()));
}

} // namespace

void MakeFile(const std::string& Path, const std::string& Bytes)
{
    // CREATE_NEW refuses a path that already exists, so a test that builds the same file twice
    // gets an exception and does not overwrite the first one.
    const HANDLE H =
        ::CreateFileW(Wide(Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    Check(H != INVALID_HANDLE_VALUE, "create", Path);
    DWORD Put = 0;
    // A write that succeeds but puts down fewer bytes than asked counts as a failure too.
    const bool Ok =
        ::WriteFile(H, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Put, nullptr) && Put == Bytes.size();
    ::CloseHandle(H);
    Check(Ok, "write", Path);
}

void MakeDir(const std::string& Path)
{
    Check(::CreateDirectoryW(Wide(Path).c_str(), nullptr), "mkdir", Path);
}

void SetAttributes(const std::string& Path, unsigned long Attributes)
{
    Check(::SetFileAttributesW(Wide(Path).c_str(), Attributes), "attributes", Path);
}

bool MakeJunction(const std::string& Target, const std::string& Path)
{
    // The reparse point is set on an existing empty folder, so the folder has to be made first.
    MakeDir(Path);
    // Windows opens a folder with CreateFileW only when FILE_FLAG_BACKUP_SEMANTICS is given. The
    // reparse flag opens the entry itself and does not follow it.
    const HANDLE H = ::CreateFileW(Wide(Path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    Check(H != INVALID_HANDLE_VALUE, "open", Path);
    // The mount-point layout of a reparse buffer: the NT name of the target,
    // then an empty print name, each ending in a NUL.
    std::wstring Nt = Wide(Target);
    // A junction stores an NT object name, so the four-character Win32 prefix is swapped for the
    // NT one of the same length.
    Nt.replace(0, 4, L"\\??\\");
    const USHORT NameBytes = static_cast<USHORT>(Nt.size() * sizeof(wchar_t));
    struct THeader {
        DWORD Tag;
        USHORT DataLength, Reserved, SubstituteOffset, SubstituteLength, PrintOffset, PrintLength;
    };
    // The two extra characters are the NULs after each name. The buffer starts out zeroed, so they
    // need no writing of their own.
    std::vector<unsigned char> Buf(sizeof(THeader) + NameBytes + 2 * sizeof(wchar_t), 0);
    // DataLength leaves out the first 8 bytes: the tag, the length itself and the reserved field.
    // For an NT name of 8 characters, NameBytes is 16, the buffer is 16 + 16 + 4 = 36 bytes,
    // DataLength is 28 and the empty print name starts at offset 18, just past the first NUL.
    THeader Head{IO_REPARSE_TAG_MOUNT_POINT,
                 static_cast<USHORT>(Buf.size() - 8),
                 0,
                 0,
                 NameBytes,
                 static_cast<USHORT>(NameBytes + sizeof(wchar_t)),
                 0};
    std::memcpy(Buf.data(), &Head, sizeof Head);
    std::memcpy(Buf.data() + sizeof Head, Nt.data(), NameBytes);
    DWORD Got = 0;
    const bool Ok = ::DeviceIoControl(H, FSCTL_SET_REPARSE_POINT, Buf.data(), static_cast<DWORD>(Buf.size()), nullptr,
                                      0, &Got, nullptr);
    ::CloseHandle(H);
    const DWORD Attributes = ::GetFileAttributesW(Wide(Path).c_str());
    // The call's own success is not enough: the folder must also show the reparse attribute.
    // Otherwise the plain folder is removed again, so a false return does not leave it behind as
    // if it were a junction.
    if (Ok && Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    ::RemoveDirectoryW(Wide(Path).c_str());
    return false;
}

bool MakeSymlink(const std::string& Target, const std::string& Path, bool ToFolder)
{
    // The target is converted without the long-path form, so the link holds the text as the caller
    // gave it and a relative target stays relative.
    std::wstring To;
    Utf8ToWide(Target, To);
    // Windows keeps separate kinds of link for files and folders, so the caller has to say which
    // kind the target is.
    const DWORD Flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (ToFolder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (!::CreateSymbolicLinkW(Wide(Path).c_str(), To.c_str(), Flags))
        return false;
    // Some systems report success and make nothing.
    const DWORD Attributes = ::GetFileAttributesW(Wide(Path).c_str());
    return Attributes != INVALID_FILE_ATTRIBUTES && (Attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}
