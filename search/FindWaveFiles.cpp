// SPDX-License-Identifier: GPL-3.0-or-later
// Depth-first wave file search over the folder listing.
//
// The walk keeps its own stack instead of recursing, so a tree as deep as the
// path length allows cannot run out of call stack, and it holds only one
// folder open at a time, so depth is not bounded by the open-file limit either.

#include "search/FindWaveFiles.h"

#include "search/DirEnum.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

namespace {

bool HasWaveExtension(const std::string& Name)
{
    if (Name.size() < 4)
        return false;
    const char* E = Name.data() + Name.size() - 4;
    return E[0] == '.' && (E[1] | 0x20) == 'w' && (E[2] | 0x20) == 'a' && (E[3] | 0x20) == 'v';
}

bool IsWave(TDirEntry& E)
{
    return HasWaveExtension(E.Name()) && E.IsFile();
}

// Read-only and archive folders are searched like any other; hidden ones,
// links and the roots of kernel file systems are not.
bool IsSubfolder(TDirEntry& E)
{
    return E.Attributes(faDirectory | faHidden | faReparsePoint) == faDirectory && !E.Attributes(faSysFile);
}

// Whether IsWave or, with Recurse, IsSubfolder needs a look at the entry.
bool NeedsLook(TDirEntry& E, bool Recurse)
{
    if (HasWaveExtension(E.Name()) && !E.KnowsIsFile())
        return true;
    const unsigned Kind = faDirectory | faHidden | faReparsePoint;
    return Recurse && (!E.Knows(Kind) || (E.Attributes(Kind) == faDirectory && !E.Knows(faSysFile)));
}

// Asks the walk's questions of a folder's entries that need a look, several
// at a time on threads of its own and in the listing's order, while the walk
// goes through the entries: the walk waits only for the entry it is at, and
// passes on the files before it meanwhile. Where no thread can be had, the
// walk looks for itself.
class TLookAhead {
public:
    TLookAhead(std::vector<TDirEntry>& Entries, bool Recurse, unsigned Looks)
        : FEntries(Entries), FRecurse(Recurse), FDone(new std::atomic<bool>[Entries.size()])
    {
        for (std::size_t I = 0; I < Entries.size(); ++I) {
            const bool Needs = NeedsLook(Entries[I], Recurse);
            FDone[I].store(!Needs, std::memory_order_relaxed);
            if (Needs)
                FWanted.push_back(I);
        }
        const std::size_t Threads = std::min<std::size_t>(Looks, FWanted.size());
        try {
            for (std::size_t T = 0; T < Threads && FWanted.size() > 1; ++T)
                FThreads.emplace_back([this] { Look(); });
        } catch (const std::system_error&) {
        }
        if (FThreads.empty())
            for (std::size_t I : FWanted)
                FDone[I].store(true, std::memory_order_relaxed);
    }
    ~TLookAhead()
    {
        FStop.store(true, std::memory_order_relaxed);
        FThreads.clear();
    }
    TLookAhead(const TLookAhead&) = delete;
    TLookAhead& operator=(const TLookAhead&) = delete;

    // Returns once E's answers are at hand.
    void Await(const TDirEntry& E) { FDone[static_cast<std::size_t>(&E - FEntries.data())].wait(false); }

private:
    void Look()
    {
        for (std::size_t K; !FStop.load(std::memory_order_relaxed) &&
                            (K = FNext.fetch_add(1, std::memory_order_relaxed)) < FWanted.size();) {
            TDirEntry& E = FEntries[FWanted[K]];
            IsWave(E);
            if (FRecurse)
                IsSubfolder(E);
            FDone[FWanted[K]].store(true, std::memory_order_release);
            FDone[FWanted[K]].notify_all();
        }
    }

    std::vector<TDirEntry>& FEntries;
    const bool FRecurse;
    std::unique_ptr<std::atomic<bool>[]> FDone; // one for each entry
    std::vector<std::size_t> FWanted;           // the entries that need a look
    std::atomic<std::size_t> FNext{0};          // the next of FWanted to look at
    std::atomic<bool> FStop{false};
    std::vector<std::jthread> FThreads;
};

// One folder on the walk: the start of its entries' paths, and the
// subfolders still to be searched.
struct TFolder {
    std::string Base;
    std::vector<std::string> Subfolders;
    std::size_t Next = 0;
};

class TWalk {
public:
    explicit TWalk(const TSearchControl& Control)
        : FControl(Control), FBatchSize(Control.BatchSize ? Control.BatchSize : 1)
    {
    }

    bool Stopped()
    {
        if (!FStopped && FControl.Cancel && FControl.Cancel->load(std::memory_order_acquire))
            FStopped = true;
        return FStopped;
    }

    // Lists the folder at Path: its wave files go to the batch and, with
    // Recurse, its subfolders are noted in Folder. False when the folder
    // cannot be opened or has been searched already.
    bool ListFolder(const std::string& Path, bool IsArgument, bool Recurse, TFolder& Folder)
    {
        TDirListing Listing;
        const TDirStatus Opened = Listing.Open(Path, IsArgument);
        if (!Opened) {
            // A subfolder that went away or turned into something else since
            // its folder was listed holds nothing to miss.
            const bool Vanished = Opened.Error == TDirError::Missing || Opened.Error == TDirError::NotAFolder;
            if (IsArgument || !Vanished)
                FolderError(Path, Opened.Reason);
            return false;
        }
        if (!FSeen.insert(Listing.Id()).second)
            return false;

        std::vector<TDirEntry>& Entries = Listing.Entries();
        if (!Listing.ReadStatus())
            FolderError(Path, Listing.ReadStatus().Reason);
        std::optional<TLookAhead> Ahead;
        if (FControl.Looks > 1)
            Ahead.emplace(Entries, Recurse, FControl.Looks);
        for (TDirEntry& E : Entries) {
            if (!HasWaveExtension(E.Name()))
                continue;
            if (Ahead)
                Ahead->Await(E);
            if (E.IsFile()) {
                // The batch's strings are kept from one batch to the next,
                // so a path costs no allocation unless the callee took it.
                if (FCount < FBatch.size())
                    FBatch[FCount].assign(Folder.Base).append(E.Name());
                else
                    FBatch.push_back(Folder.Base + E.Name());
                if (++FCount >= FBatchSize && !Deliver())
                    return false;
            }
        }

        if (!Recurse)
            return true;
        for (TDirEntry& E : Entries) {
            if (Ahead)
                Ahead->Await(E);
            if (IsSubfolder(E))
                Folder.Subfolders.push_back(E.Name());
        }
        return true;
    }

    // Hands the batch over; false once the search is to stop.
    bool Deliver()
    {
        if (Stopped())
            return false;
        if (FCount) {
            if (FCount < FBatch.size())
                FBatch.resize(FCount);
            if (FControl.OnBatch && !FControl.OnBatch(FBatch))
                FStopped = true;
            FCount = 0;
        }
        return !Stopped();
    }

private:
    void FolderError(const std::string& Path, const std::string& Reason)
    {
        if (FControl.OnFolderError)
            FControl.OnFolderError(Path, Reason);
    }

    const TSearchControl& FControl;
    const std::size_t FBatchSize;
    std::vector<std::string> FBatch; // its first FCount strings are the batch
    std::size_t FCount = 0;
    std::set<TFolderId> FSeen;
    bool FStopped = false;
};

} // namespace

bool SearchWaveFiles(const std::string& Folder, bool Recurse, const TSearchControl& Control)
{
    TWalk Walk(Control);
    if (Walk.Stopped())
        return false;
    std::vector<TFolder> Stack(1);
    Stack.back().Base = EntryPathPrefix(Folder);
    // The folder asked for is followed if it is a link; links below it are not.
    if (!Walk.ListFolder(Folder, true, Recurse, Stack.back()))
        Stack.clear();

    while (!Stack.empty() && !Walk.Stopped()) {
        TFolder& Top = Stack.back();
        if (Top.Next == Top.Subfolders.size()) {
            Stack.pop_back();
            continue;
        }
        TFolder Child;
        const std::string Path = Top.Base + Top.Subfolders[Top.Next++];
        Child.Base = EntryPathPrefix(Path);
        if (Walk.ListFolder(Path, false, true, Child) && !Child.Subfolders.empty())
            Stack.push_back(std::move(Child));
    }
    return Walk.Deliver();
}

void SearchWaveFiles(const std::string& Folder, bool Recurse, std::vector<std::string>& List)
{
    // One batch for the whole search, handed over without copying a path.
    TSearchControl Control;
    Control.BatchSize = std::numeric_limits<std::size_t>::max();
    Control.OnBatch = [&List](std::vector<std::string>& Batch) {
        if (List.empty())
            List.swap(Batch);
        else
            List.insert(List.end(), std::make_move_iterator(Batch.begin()), std::make_move_iterator(Batch.end()));
        return true;
    };
    SearchWaveFiles(Folder, Recurse, Control);
}
