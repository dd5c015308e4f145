// SPDX-License-Identifier: GPL-3.0-or-later
// Windows implementation of the reader's and the writer's file calls.
//
// Every path goes to the system in the "\\?\" form (see Win32Text.h): no
// length limit short of the file system's, and NUL.wav or com1.wav are the
// files of those names, never the devices.

#include "acid/FileIo.h"

#include "platform/Win32Text.h"

#include <aclapi.h>
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace {

HANDLE AsHandle(TFileHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

TIoErrc KindOf(DWORD code)
{
    switch (code) {
    case ERROR_SUCCESS: return TIoErrc::None;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_DIRECTORY: return TIoErrc::NotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return TIoErrc::AccessDenied;
    case ERROR_WRITE_PROTECT: return TIoErrc::ReadOnlyMedia;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE: return TIoErrc::InUse;
    case ERROR_FILENAME_EXCED_RANGE: return TIoErrc::NameTooLong;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return TIoErrc::NoSpace;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return TIoErrc::Exists;
    default: return TIoErrc::Other;
    }
}

TIoError Fail(DWORD code)
{
    // A failed call that left no code still failed.
    if (code == ERROR_SUCCESS)
        code = ERROR_GEN_FAILURE;
    return {KindOf(code), static_cast<int>(code)};
}

TIoError LastError()
{
    return Fail(::GetLastError());
}

bool ToPath(const char* path, std::wstring& wide)
{
    return path && Win32LongPath(path, wide);
}

class TWin32FileIo final : public TFileIo {
public:
    TIoError Open(const char* path, TOpenMode mode, TFileHandle& handle) override
    {
        handle = NoFileHandle;
        std::wstring wide;
        if (!ToPath(path, wide))
            return Fail(ERROR_INVALID_NAME);
        // While we write, others may read but not write: a stamp and another
        // program's save cannot interleave. A file another program holds open
        // for writing cannot be opened so and is reported as in use.
        const bool write = mode == TOpenMode::ReadWrite;
        const DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
        const DWORD share = write ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        const HANDLE h =
            ::CreateFileW(wide.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            // A folder refuses an open without backup semantics as access
            // denied; say what it is.
            if (code == ERROR_ACCESS_DENIED) {
                const DWORD attributes = ::GetFileAttributesW(wide.c_str());
                if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                    return {TIoErrc::IsFolder, static_cast<int>(code)};
            }
            return Fail(code);
        }
        handle = reinterpret_cast<TFileHandle>(h);
        return {};
    }

    TIoError Fstat(TFileHandle handle, TFileStat& st) override
    {
        st = {};
        // Only a file on a disk is regular: not a console, a pipe or a device
        // such as \\.\NUL, which have no file information to ask for.
        const DWORD type = ::GetFileType(AsHandle(handle));
        if (type != FILE_TYPE_DISK) {
            if (type == FILE_TYPE_UNKNOWN && ::GetLastError() != NO_ERROR)
                return LastError();
            return {};
        }
        BY_HANDLE_FILE_INFORMATION info{};
        if (!::GetFileInformationByHandle(AsHandle(handle), &info))
            return LastError();
        st.IsRegular = !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
        st.ReadOnly = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
        st.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        st.Device = info.dwVolumeSerialNumber;
        st.FileId = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        return {};
    }

    TIoError Stat(const char* path, TFileStat& st) override
    {
        st = {};
        std::wstring wide;
        if (!ToPath(path, wide))
            return Fail(ERROR_INVALID_NAME);
        // Attributes only: needs no right to the data and opens folders too.
        const HANDLE h =
            ::CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            // A file another program holds with no sharing at all still tells
            // its attributes through the folder.
            WIN32_FILE_ATTRIBUTE_DATA data{};
            if (!::GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data))
                return LastError();
            st.IsRegular = !(data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
            st.ReadOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
            st.Size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            return {};
        }
        const TIoError error = Fstat(reinterpret_cast<TFileHandle>(h), st);
        ::CloseHandle(h);
        return error;
    }

    TIoError CheckWritable(const char* path, TFileHandle handle, const TFileStat&) override
    {
        (void)path;
        DWORD flags = 0;
        if (::GetVolumeInformationByHandleW(AsHandle(handle), nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) &&
            (flags & FILE_READ_ONLY_VOLUME))
            return {TIoErrc::ReadOnlyMedia, ERROR_WRITE_PROTECT};
        // The file's access list asked for the right to write as this
        // process, the way an open for writing would be judged.
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        const SECURITY_INFORMATION parts =
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
        if (::GetSecurityInfo(AsHandle(handle), SE_FILE_OBJECT, parts, nullptr, nullptr, nullptr, nullptr,
                              &descriptor) != ERROR_SUCCESS)
            return {}; // no access list to read: the open will tell
        TIoError result;
        HANDLE process = nullptr, token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process) &&
            ::DuplicateToken(process, SecurityImpersonation, &token)) {
            GENERIC_MAPPING mapping{FILE_GENERIC_READ, FILE_GENERIC_WRITE, FILE_GENERIC_EXECUTE, FILE_ALL_ACCESS};
            DWORD desired = GENERIC_READ | GENERIC_WRITE;
            ::MapGenericMask(&desired, &mapping);
            PRIVILEGE_SET privileges{};
            DWORD privilegesSize = sizeof privileges;
            DWORD granted = 0;
            BOOL allowed = FALSE;
            if (::AccessCheck(descriptor, token, desired, &mapping, &privileges, &privilegesSize, &granted, &allowed) &&
                !allowed)
                result = {TIoErrc::AccessDenied, ERROR_ACCESS_DENIED};
        }
        if (token)
            ::CloseHandle(token);
        if (process)
            ::CloseHandle(process);
        ::LocalFree(descriptor);
        return result;
    }

    TIoError Read(TFileHandle handle, void* buf, std::size_t count, std::uint64_t offset, std::size_t& done) override
    {
        done = 0;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
        DWORD got = 0;
        if (!::ReadFile(AsHandle(handle), buf, want, &got, &at)) {
            // Reading at or past the end of a file with an offset reports
            // end of file as an error; it is a read of nothing.
            if (::GetLastError() == ERROR_HANDLE_EOF)
                return {};
            return LastError();
        }
        done = got;
        return {};
    }

    TIoError Write(TFileHandle handle, const void* buf, std::size_t count, std::uint64_t offset,
                   std::size_t& done) override
    {
        done = 0;
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const DWORD want = count > MAXDWORD ? MAXDWORD : static_cast<DWORD>(count);
        DWORD put = 0;
        if (!::WriteFile(AsHandle(handle), buf, want, &put, &at))
            return LastError();
        done = put;
        return {};
    }

    TIoError Truncate(TFileHandle handle, std::uint64_t length) override
    {
        LARGE_INTEGER to;
        to.QuadPart = static_cast<LONGLONG>(length);
        if (!::SetFilePointerEx(AsHandle(handle), to, nullptr, FILE_BEGIN) || !::SetEndOfFile(AsHandle(handle)))
            return LastError();
        return {};
    }

    TIoError SyncData(TFileHandle handle) override
    {
        if (!::FlushFileBuffers(AsHandle(handle)))
            return LastError();
        return {};
    }

    TIoError Close(TFileHandle handle) override
    {
        if (!::CloseHandle(AsHandle(handle)))
            return LastError();
        return {};
    }

    // The journal lives in the user's profile, whose access list keeps it
    // the user's: the file and folder inherit it.
    TIoError CreateNew(const char* path, TFileHandle& handle) override
    {
        handle = NoFileHandle;
        std::wstring wide;
        if (!ToPath(path, wide))
            return Fail(ERROR_INVALID_NAME);
        const HANDLE h = ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return LastError();
        handle = reinterpret_cast<TFileHandle>(h);
        return {};
    }

    TIoError MakePrivateFolder(const char* path) override
    {
        std::wstring wide;
        if (!ToPath(path, wide))
            return Fail(ERROR_INVALID_NAME);
        // Each missing folder on the way. What cannot be made there (a drive,
        // a share) is told by the last one's failure.
        for (std::size_t at = wide.find(L'\\', 7); at != std::wstring::npos; at = wide.find(L'\\', at + 1))
            ::CreateDirectoryW(wide.substr(0, at).c_str(), nullptr);
        if (!::CreateDirectoryW(wide.c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return LastError();
        const DWORD attributes = ::GetFileAttributesW(wide.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES)
            return LastError();
        if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
            return Fail(ERROR_DIRECTORY);
        return {};
    }

    TIoError ListFolder(const char* path, std::vector<std::string>& names) override
    {
        std::wstring wide;
        if (!ToPath(path, wide))
            return Fail(ERROR_INVALID_NAME);
        WIN32_FIND_DATAW found;
        const HANDLE find = ::FindFirstFileExW(Win32JoinPath(wide, L"*").c_str(), FindExInfoBasic, &found,
                                               FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD code = ::GetLastError();
            return code == ERROR_FILE_NOT_FOUND ? TIoError{} : Fail(code);
        }
        do {
            const std::wstring_view name = found.cFileName;
            if (name != L"." && name != L"..")
                names.push_back(WideToUtf8(name));
        } while (::FindNextFileW(find, &found));
        const DWORD code = ::GetLastError();
        ::FindClose(find);
        return code == ERROR_NO_MORE_FILES ? TIoError{} : Fail(code);
    }

    TIoError Remove(const char* path) override
    {
        std::wstring wide;
        if (!ToPath(path, wide))
            return Fail(ERROR_INVALID_NAME);
        return ::DeleteFileW(wide.c_str()) ? TIoError{} : LastError();
    }

    TIoError Reserve(TFileHandle handle, std::uint64_t length) override
    {
        // A file that is not sparse gets its clusters with its new end: a
        // full disk answers here.
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(length);
        if (!::SetFileInformationByHandle(AsHandle(handle), FileEndOfFileInfo, &end, sizeof end))
            return LastError();
        return {};
    }

    TIoError Map(TFileHandle handle, std::uint64_t length, void*& base) override
    {
        base = nullptr;
        const HANDLE mapping =
            ::CreateFileMappingW(AsHandle(handle), nullptr, PAGE_READWRITE, static_cast<DWORD>(length >> 32),
                                 static_cast<DWORD>(length), nullptr);
        if (!mapping)
            return LastError();
        base = ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, static_cast<SIZE_T>(length));
        const DWORD code = ::GetLastError();
        // The view keeps the mapping alive.
        ::CloseHandle(mapping);
        return base ? TIoError{} : Fail(code);
    }

    void Unmap(void* base, std::uint64_t) override { ::UnmapViewOfFile(base); }

    // Held by the share mode of Open: while our handle is open for writing,
    // no other program can open the file to write, cut, rename or delete it.
    TIoError TakeLease(TFileHandle handle) override
    {
        (void)handle;
        return {};
    }
    bool LeaseBroken(TFileHandle handle) override
    {
        (void)handle;
        return false;
    }
};

} // namespace

std::string IoErrorText(const TIoError& error)
{
    // An error the program decided on itself carries no system code.
    DWORD native = static_cast<DWORD>(error.Native);
    if (native == 0) {
        switch (error.Code) {
        case TIoErrc::None: return {};
        case TIoErrc::Interrupted: native = ERROR_OPERATION_ABORTED; break;
        case TIoErrc::NotFound: native = ERROR_FILE_NOT_FOUND; break;
        case TIoErrc::IsFolder: native = ERROR_DIRECTORY; break;
        case TIoErrc::AccessDenied: native = ERROR_ACCESS_DENIED; break;
        case TIoErrc::ReadOnlyMedia: native = ERROR_WRITE_PROTECT; break;
        case TIoErrc::InUse: native = ERROR_SHARING_VIOLATION; break;
        case TIoErrc::NameTooLong: native = ERROR_FILENAME_EXCED_RANGE; break;
        case TIoErrc::NoSpace: native = ERROR_DISK_FULL; break;
        case TIoErrc::Other: native = ERROR_GEN_FAILURE; break;
        case TIoErrc::Exists: native = ERROR_FILE_EXISTS; break;
        }
    }
    return Win32ErrorText(native);
}

TFileIo& TFileIo::System()
{
    static TWin32FileIo io;
    return io;
}

std::string ProgramStateFolder()
{
    // Asked of the system in UTF-16: a profile folder named with any letter
    // ("José", a name in kanji) comes back whole, which no 8-bit
    // environment variable can promise.
    PWSTR folder = nullptr;
    std::string utf8;
    if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DEFAULT, nullptr, &folder)))
        utf8 = WideToUtf8(folder);
    ::CoTaskMemFree(folder);
    return utf8.empty() ? utf8 : JoinPath(utf8, "Beatstamp");
}

const std::string* ResolveAbsolutePath(const std::string& path, std::string& into)
{
    into = AbsolutePath(path);
    return into.empty() ? nullptr : &into;
}

std::string AbsolutePath(const std::string& path)
{
    std::wstring wide;
    if (!Win32LongPath(path, wide))
        return {};
    // Back from the "\\?\" form the system calls take to the one people read.
    if (wide.rfind(L"\\\\?\\UNC\\", 0) == 0)
        return "\\\\" + WideToUtf8(std::wstring_view(wide).substr(8));
    if (wide.rfind(L"\\\\?\\", 0) == 0)
        return WideToUtf8(std::wstring_view(wide).substr(4));
    return WideToUtf8(wide);
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/'))
        return folder + name;
    return folder + '\\' + name;
}
