#pragma once
// Lists the entries of one folder, each with its name and a Windows-style
// attribute set, in the order a Windows user sees them.
//
// A listing holds its folder open until it is destroyed; its entries work out
// the costlier attributes only when asked, through that open folder, so a
// search that only needs names and kinds never stats a plain file.

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The platform's file attribute bits, with their Windows values.
enum : unsigned {
    faReadOnly = 0x0001,
    faHidden = 0x0002,
    faSysFile = 0x0004,
    faDirectory = 0x0010,
    faArchive = 0x0020,
    faReparsePoint = 0x0400,
    faAllAttributes = faReadOnly | faHidden | faSysFile | faDirectory | faArchive | faReparsePoint,
};

// Tells one folder from every other on the machine, whatever path reaches it.
struct TFolderId {
    std::uint64_t Device = 0;
    std::uint64_t Inode = 0;
    auto operator<=>(const TFolderId&) const = default;
};

// Name order of a listing: ASCII letters compare as upper case (as NTFS
// orders its names), every other byte as itself; names equal that way are
// ordered by their raw bytes.
bool DirNameLess(const std::string& A, const std::string& B);

class TDirListing;
struct TDirHandle;

class TDirEntry {
public:
    // What the entry itself is, links not followed.
    enum class TKind : std::uint8_t { Unknown, Regular, Directory, Link, Other };

    TDirEntry(std::string Name, TKind Kind, const TDirListing& Owner)
        : FName(std::move(Name)), FOwner(&Owner), FKind(Kind)
    {
    }

    // The name exactly as the file system gave it.
    const std::string& Name() const { return FName; }

    // The attribute set restricted to Wanted. Directory, hidden and reparse
    // point come with the listing; read-only and system need a look at the
    // entry itself, made once and only when one of them is wanted.
    unsigned Attributes(unsigned Wanted = faAllAttributes);

    // A regular file, or a link that resolves to one.
    bool IsFile();

private:
    void LoadStat();
    bool IsKernelFsRoot();

    std::string FName;
    const TDirListing* FOwner;
    std::uint32_t FMode = 0;
    std::uint64_t FDevice = 0;
    TKind FKind;
    bool FHaveStat = false;
    std::int8_t FLinkToFile = -1; // -1 not yet known
};

class TDirListing {
public:
    TDirListing();
    ~TDirListing();
    TDirListing(const TDirListing&) = delete;
    TDirListing& operator=(const TDirListing&) = delete;

    // Opens the folder at Path. With FollowLink false a link is refused
    // rather than followed. False when the folder cannot be opened.
    bool Open(const std::string& Path, bool FollowLink);

    // The open folder's identity.
    TFolderId Id() const;

    // The folder's entries, "." and ".." left out, in DirNameLess order. Read
    // on first use; a folder that fails part way keeps what was read.
    std::vector<TDirEntry>& Entries();

private:
    friend class TDirEntry;
    struct THandleFree {
        void operator()(TDirHandle* H) const;
    };
    std::unique_ptr<TDirHandle, THandleFree> FHandle;
    std::vector<TDirEntry> FEntries;
    bool FRead = false;
};
