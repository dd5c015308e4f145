// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#ifdef _WIN32
#include "platform/Win32Text.h"

#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef _WIN32

// Windows form: a fresh folder under the user's temporary folder; paths are
// UTF-8 with "\" as the delimiter.
TTempDir::TTempDir()
{
    wchar_t Base[MAX_PATH + 1];
    const DWORD N = ::GetTempPathW(MAX_PATH + 1, Base);
    // 0 is a failure; a value above MAX_PATH is the size it would have needed, in which case Base
    // holds no path.
    if (N == 0 || N > MAX_PATH)
        throw std::runtime_error("no temporary folder");
    std::wstring Prefix(Base, N);
    // Makes sure exactly one delimiter stands between the folder and the name added below.
    if (Prefix.back() != L'\\')
        Prefix += L'\\';
    // The process id keeps parallel runs apart, and the tick count keeps folders of one process
    // apart. If the name for tick 5000 is taken, the next try uses at least 5001.
    for (unsigned Try = 0; Try < 1000; ++Try) {
        const std::wstring Dir = Prefix + L"beatstamp-test-" + std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                 std::to_wstring(::GetTickCount64() + Try);
        if (::CreateDirectoryW(Dir.c_str(), nullptr)) {
            Root = WideToUtf8(Dir);
            return;
        }
        // Only a name already taken is worth another try; a missing parent or denied access would
        // fail the same way each time.
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            break;
    }
    throw std::runtime_error("cannot make a temporary folder");
}

namespace {

// Read-only, hidden and system entries refuse removal until the bits go.
void ClearAttributes(const std::wstring& Dir)
{
    WIN32_FIND_DATAW Data;
    const HANDLE Find =
        ::FindFirstFileExW(Win32JoinPath(Dir, L"*").c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0);
    // A folder that cannot be listed is left as it is; RemoveTree still tries it afterwards.
    if (Find == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring Name = Data.cFileName;
        // These two stand for the folder itself and its parent; following them would recurse
        // without end or climb out of the tree.
        if (Name == L"." || Name == L"..")
            continue;
        const std::wstring Path = Win32JoinPath(Dir, Name);
        ::SetFileAttributesW(Path.c_str(), FILE_ATTRIBUTE_NORMAL);
        // Data holds the attributes as listed, before they were cleared. Links and junctions are
        // not entered, so files they lead to outside the tree keep their attributes.
        if ((Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            !(Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
            ClearAttributes(Path);
    } while (::FindNextFileW(Find, &Data));
    ::FindClose(Find);
}

// Removes the tree without following links or junctions out of it.
void RemoveTree(const std::wstring& Dir)
{
    WIN32_FIND_DATAW Data;
    const HANDLE Find =
        ::FindFirstFileExW(Win32JoinPath(Dir, L"*").c_str(), FindExInfoBasic, &Data, FindExSearchNameMatch, nullptr, 0);
    if (Find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring Name = Data.cFileName;
            if (Name == L"." || Name == L"..")
                continue;
            const std::wstring Path = Win32JoinPath(Dir, Name);
            // Files are deleted, a link or junction to a folder is removed as the link alone, and
            // a real folder is emptied first, since RemoveDirectoryW takes only empty ones.
            if (!(Data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                ::DeleteFileW(Path.c_str());
            else if (Data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
                ::RemoveDirectoryW(Path.c_str());
            else
                RemoveTree(Path);
        } while (::FindNextFileW(Find, &Data));
        ::FindClose(Find);
    }
    ::RemoveDirectoryW(Dir.c_str());
}

} // namespace

TTempDir::~TTempDir()
{
    std::wstring Dir;
    // A destructor must not throw, so a path that cannot be converted leaves the folder behind
    // without a word.
    if (!Win32LongPath(Root, Dir))
        return;
    // Has to come first: DeleteFileW refuses read-only files, and a single one left would keep all
    // its parent folders.
    ClearAttributes(Dir);
    RemoveTree(Dir);
}

// Only builds the path, creating nothing: "a/b.wav" gives Root followed by \a\b.wav, so tests can
// write "/" on both systems.
std::string TTempDir::File(const std::string& name) const
{
    std::string Name = name;
    for (char& C : Name)
        if (C == '/')
            C = '\\';
    return Root + "\\" + Name;
}

// A file that cannot be opened gives an empty vector, the same as an empty file. A read error
// midway gives the bytes read so far.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::vector<std::uint8_t> Bytes;
    std::wstring Wide;
    if (!Win32LongPath(path, Wide))
        return Bytes;
    // Sharing everything lets this read a file that another handle has open for writing, as long
    // as that handle shares reading.
    const HANDLE H = ::CreateFileW(Wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                   nullptr, OPEN_EXISTING, 0, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        return Bytes;
    std::uint8_t Buf[65536];
    DWORD Got = 0;
    // Success with 0 bytes is how ReadFile reports the end of a file.
    while (::ReadFile(H, Buf, sizeof Buf, &Got, nullptr) && Got > 0)
        Bytes.insert(Bytes.end(), Buf, Buf + Got);
    ::CloseHandle(H);
    return Bytes;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::wstring Wide;
    if (!Win32LongPath(path, Wide))
        throw std::runtime_error("not a path: " + path);
    // CREATE_ALWAYS empties an existing file, so no tail of longer old contents remains.
    const HANDLE H = ::CreateFileW(Wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot write " + path);
    DWORD Put = 0;
    // The length is cut to 32 bits: 4 GiB plus 1 byte would write 1 byte. Comparing Put with the
    // full size turns that into the exception below instead of a short file.
    const bool Ok =
        ::WriteFile(H, bytes.data(), static_cast<DWORD>(bytes.size()), &Put, nullptr) && Put == bytes.size();
    ::CloseHandle(H);
    if (!Ok)
        throw std::runtime_error("cannot write " + path);
}

void MakeReadOnly(const std::string& path)
{
    std::wstring Wide;
    // Sets the whole attribute word, so other settable bits such as hidden are dropped. The
    // destructor clears it again before removal.
    if (!Win32LongPath(path, Wide) || !::SetFileAttributesW(Wide.c_str(), FILE_ATTRIBUTE_READONLY))
        throw std::runtime_error("cannot make read-only: " + path);
}

// Makes one level only: a missing parent or a folder that already exists throws.
void MakeFolder(const std::string& path)
{
    std::wstring Wide;
    if (!Win32LongPath(path, Wide) || !::CreateDirectoryW(Wide.c_str(), nullptr))
        throw std::runtime_error("cannot make folder: " + path);
}

void ResizeFile(const std::string& path, std::uint64_t length)
{
    std::wstring Wide;
    // OPEN_EXISTING: a missing file is an error and is not created. A bad path joins the same
    // failure route through INVALID_HANDLE_VALUE.
    const HANDLE H = Win32LongPath(path, Wide) ? ::CreateFileW(Wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                                               OPEN_EXISTING, 0, nullptr)
                                               : INVALID_HANDLE_VALUE;
    LARGE_INTEGER To;
    To.QuadPart = static_cast<LONGLONG>(length);
    // SetEndOfFile cuts or extends the file at the current position, so the pointer must be moved
    // first. The handle is closed before any throw.
    const bool Ok = H != INVALID_HANDLE_VALUE && ::SetFilePointerEx(H, To, nullptr, FILE_BEGIN) && ::SetEndOfFile(H);
    if (H != INVALID_HANDLE_VALUE)
        ::CloseHandle(H);
    if (!Ok)
        throw std::runtime_error("cannot resize " + path);
}

std::uint64_t FileSize(const std::string& path)
{
    std::wstring Wide;
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    if (!Win32LongPath(path, Wide) || !::GetFileAttributesExW(Wide.c_str(), GetFileExInfoStandard, &Data))
        throw std::runtime_error("cannot look at " + path);
    // Widened before the shift, because shifting a 32-bit value by 32 is undefined. High 1 and low
    // 5 give 4294967301.
    return (static_cast<std::uint64_t>(Data.nFileSizeHigh) << 32) | Data.nFileSizeLow;
}

#else

TTempDir::TTempDir()
{
    const char* base = std::getenv("TMPDIR");
    // TMPDIR set to an empty string counts as unset; otherwise the folder would land in the root
    // of the file system.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/beatstamp-test-XXXXXX";
    // mkdtemp replaces the X characters in place and makes the folder in one step, open to this
    // user only. The pattern then holds the real name.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    Root = pattern;
}

TTempDir::~TTempDir()
{
    // Tests make folders read-only; give write access back so they can go.
    std::error_code ec;
    // The walk reaches a folder before its contents, so access given in the body is in place when
    // increment steps inside. Errors go into ec, since a destructor must not throw.
    for (auto it = std::filesystem::recursive_directory_iterator(
             Root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // is_directory follows links, so without the second test a link to a folder outside the
        // tree would have its target's permissions changed.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The walk covers what is below Root but not Root itself, and its entries cannot be removed
    // without write access to it.
    std::filesystem::permissions(Root, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    // Removes links themselves, not what they point to. A failure leaves files behind silently.
    std::filesystem::remove_all(Root, ec);
}

std::string TTempDir::File(const std::string& name) const
{
    return Root + "/" + name;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that did not open yields no characters, so the result is empty, as for an empty file.
    // Each char turns into its unsigned byte: -1 becomes 255.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    // trunc drops the old contents, so a shorter write leaves no old tail.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void MakeReadOnly(const std::string& path)
{
    // Read for all, write for none. A process running as root is not held back by these bits.
    if (::chmod(path.c_str(), 0444) != 0)
        throw std::runtime_error("cannot make read-only: " + path);
}

void MakeFolder(const std::string& path)
{
    // The umask may take bits away from 0755. A missing parent or an existing entry of that name
    // throws.
    if (::mkdir(path.c_str(), 0755) != 0)
        throw std::runtime_error("cannot make folder: " + path);
}

void ResizeFile(const std::string& path, std::uint64_t length)
{
    // Works in both directions: a shorter length cuts the end off, a longer one adds bytes that
    // read as zero. The file must exist.
    if (::truncate(path.c_str(), static_cast<off_t>(length)) != 0)
        throw std::runtime_error("cannot resize " + path);
}

std::uint64_t FileSize(const std::string& path)
{
    struct stat st {};
    // Follows links, so the size is that of the target. A missing file throws instead of counting
    // as 0 bytes.
    if (::stat(path.c_str(), &st) != 0)
        throw std::runtime_error("cannot look at " + path);
    return static_cast<std::uint64_t>(st.st_size);
}

#endif
