// Depth-first wave file search over the folder listing.
//
// The walk keeps its own stack instead of recursing, so a tree as deep as the
// path length allows cannot run out of call stack, and it holds only one
// folder open at a time, so depth is not bounded by the open-file limit either.

#include "search/FindWaveFiles.h"

#include "search/DirEnum.h"

#include <set>

namespace {

#ifdef _WIN32
constexpr char Delimiter = '\\';
#else
constexpr char Delimiter = '/';
#endif

bool EndsInDelimiter(const std::string& Path)
{
#ifdef _WIN32
    // Windows takes "/" as a delimiter too.
    if (!Path.empty() && Path.back() == '/')
        return true;
#endif
    return !Path.empty() && Path.back() == Delimiter;
}

bool HasWaveExtension(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    const char* E = Name.data() + Name.size() - 4;
    return E[0] == '.' && (E[1] | 0x20) == 'w' && (E[2] | 0x20) == 'a' && (E[3] | 0x20) == 'v';
}

// One folder on the walk: its path with the trailing delimiter, and the
// subfolders still to be searched.
struct TFolder {
    std::string Base;
    std::vector<std::string> Subfolders;
    std::size_t Next = 0;
};

// Appends the wave files of the folder at Path and, with Recurse, notes the
// subfolders to search. False when the folder cannot be opened or has been
// searched already.
bool ListFolder(const std::string& Path, bool FollowLink, bool Recurse, std::set<TFolderId>& Seen,
                std::vector<std::string>& List, TFolder& Folder)
{
    TDirListing Listing;
    if (!Listing.Open(Path, FollowLink) || !Seen.insert(Listing.Id()).second)
        return false;

    std::vector<TDirEntry>& Entries = Listing.Entries();
    for (TDirEntry& E : Entries)
        if (HasWaveExtension(E.Name()) && E.IsFile())
            List.push_back(Folder.Base + E.Name());

    if (!Recurse)
        return true;
    for (TDirEntry& E : Entries) {
        // Read-only and archive folders are searched like any other; hidden
        // ones, links and the roots of kernel file systems are not.
        if (E.Attributes(faDirectory | faHidden | faReparsePoint) != faDirectory)
            continue;
        if (E.Attributes(faSysFile))
            continue;
        Folder.Subfolders.push_back(E.Name());
    }
    return true;
}

} // namespace

void SearchWaveFiles(const std::string& Folder, bool Recurse, std::vector<std::string>& List)
{
    std::set<TFolderId> Seen;
    std::vector<TFolder> Stack(1);
    Stack.back().Base = Folder;
    if (!EndsInDelimiter(Folder))
        Stack.back().Base += Delimiter;
    // The folder asked for is followed if it is a link; links below it are not.
    if (!ListFolder(Folder, true, Recurse, Seen, List, Stack.back()))
        return;

    while (!Stack.empty()) {
        TFolder& Top = Stack.back();
        if (Top.Next == Top.Subfolders.size()) {
            Stack.pop_back();
            continue;
        }
        TFolder Child;
        Child.Base = Top.Base + Top.Subfolders[Top.Next++];
        const std::string Path = Child.Base;
        Child.Base += Delimiter;
        if (ListFolder(Path, false, true, Seen, List, Child) && !Child.Subfolders.empty())
            Stack.push_back(std::move(Child));
    }
}
