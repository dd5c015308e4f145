// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Lists the entries of one folder, each with its name and an attribute set
// (read-only, hidden, system, directory, archive, link), in the program's
// name order.
//
// A listing holds its folder open until it is destroyed; its entries work out
// the costlier attributes only when asked, through that open folder, so a
// search that only needs names and kinds never looks at a plain file itself.
//
// Nothing here belongs to one platform: what a platform needs to keep of an
// open folder lives behind TDirHandle, in that platform's own file.

#include <compare>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The attribute bits of a listing entry, the same on every platform.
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

// Why a folder could not be listed, as a code and a short text.
enum class TDirError : std::uint8_t {
    None,
    Missing,     // nothing at the path (or it went away)
    NotAFolder,  // something else than a folder, or a link where none is followed
    NoAccess,    // the folder or one above it may not be read
    NameTooLong, // the path is past the system's length limit
    Other,       // any other failure; the text says which
};

struct TDirStatus {
    TDirError Error = TDirError::None;
    std::string Reason; // e.g. "permission denied", "file name too long"; empty for None

    explicit operator bool() const { return Error == TDirError::None; }
};

// Name order of a listing: ASCII letters compare as upper case, so that
// names differing only in case sit side by side, every other byte as itself;
// names equal that way are ordered by their raw bytes. Windows listings keep
// the order NTFS keeps instead (UTF-16, case ignored beyond ASCII too, as
// Win32DirEnum.cpp tells); for ASCII names the two agree.
bool DirNameLess(const std::string& A, const std::string& B);

// The start of the paths of a folder's entries: Folder and the delimiter a
// name follows, so that the result followed by a name names that entry. A
// bare drive ("C:") takes none: it stands for the drive's current folder,
// and "C:\name" would be a name in the drive's root.
std::string EntryPathPrefix(const std::string& Folder);

class TDirEntry;
// Puts a listing's entries in DirNameLess order, folding each name once
// rather than at every comparison.
void SortByDirName(std::vector<TDirEntry>& Entries);

class TDirListing;
struct TDirHandle;

class TDirEntry {
public:
    // What the entry itself is, links not followed.
    enum class TKind : std::uint8_t { Unknown, Regular, Directory, Link, Other };

    // Known: the bits of Attributes that the listing settled already; the
    // others are worked out on first use.
    TDirEntry(std::string Name, TKind Kind, unsigned Attributes, unsigned Known, const TDirListing& Owner)
        : FName(std::move(Name)), FOwner(&Owner), FAttributes(static_cast<std::uint16_t>(Attributes)),
          FKnown(static_cast<std::uint16_t>(Known)), FKind(Kind)
    {
    }

    // The name exactly as the file system gave it.
    const std::string& Name() const { return FName; }

    // The attribute set restricted to Wanted. What the listing does not tell
    // needs a look at the entry itself, made once and only when wanted.
    unsigned Attributes(unsigned Wanted = faAllAttributes)
    {
        if (Wanted & ~FKnown)
            Settle(Wanted & ~FKnown);
        return FAttributes & Wanted;
    }

    // A regular file, or a link that resolves to one.
    bool IsFile();

    // Whether Attributes(Wanted), and IsFile(), answer without a look at the
    // entry itself. Different entries may be looked at on different threads
    // at once.
    bool Knows(unsigned Wanted) const { return (Wanted & ~FKnown) == 0; }
    bool KnowsIsFile() const { return FKind != TKind::Unknown && (FKind != TKind::Link || FLinkToFile >= 0); }

private:
    // Works out the bits of Missing, and the kind when still unknown.
    void Settle(unsigned Missing);

    std::string FName;
    const TDirListing* FOwner;
    std::uint16_t FAttributes;
    std::uint16_t FKnown;
    TKind FKind;
    std::int8_t FLinkToFile = -1; // -1 not yet known
};

class TDirListing {
public:
    TDirListing();
    ~TDirListing();
    TDirListing(const TDirListing&) = delete;
    TDirListing& operator=(const TDirListing&) = delete;

    // Opens the folder at Path. With FollowLink false a link is refused
    // rather than followed (NotAFolder).
    TDirStatus Open(const std::string& Path, bool FollowLink);

    // The open folder's identity.
    TFolderId Id() const;

    // The folder's entries, "." and ".." left out, in the name order above. Read
    // on first use; a folder that fails part way keeps what was read, and
    // ReadStatus() then says why it stopped.
    std::vector<TDirEntry>& Entries();
    const TDirStatus& ReadStatus() const { return FReadStatus; }

private:
    friend class TDirEntry;
    struct THandleFree {
        void operator()(TDirHandle* H) const;
    };
    // The platform's part of Open: on success FHandle and FId are set.
    TDirStatus OpenHandle(const std::string& Path, bool FollowLink);
    // The platform's part of Entries: fills FEntries in the name order, and
    // FReadStatus when the folder fails part way.
    void ReadEntries();

    std::unique_ptr<TDirHandle, THandleFree> FHandle;
    TFolderId FId;
    std::vector<TDirEntry> FEntries;
    TDirStatus FReadStatus;
    bool FRead = false;
};
