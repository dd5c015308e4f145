// SPDX-License-Identifier: GPL-3.0-or-later
// What a listing does the same on every platform: its order, and the
// bookkeeping around the platform's open and read.

#include "search/DirEnum.h"

#include "DirSort.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

namespace {

unsigned char FoldCase(unsigned char C)
{
    return C >= 'a' && C <= 'z' ? static_cast<unsigned char>(C - 'a' + 'A') : C;
}

} // namespace

bool DirNameLess(const std::string& A, const std::string& B)
{
    const std::size_t N = std::min(A.size(), B.size());
    for (std::size_t I = 0; I < N; ++I) {
        const unsigned char CA = FoldCase(static_cast<unsigned char>(A[I]));
        const unsigned char CB = FoldCase(static_cast<unsigned char>(B[I]));
        if (CA != CB)
            return CA < CB;
    }
    if (A.size() != B.size())
        return A.size() < B.size();
    // char_traits<char> compares as unsigned char, so this is byte order.
    return A < B;
}

void SortByKeys(std::vector<TDirEntry>& Entries, const std::function<void(std::size_t, std::string&)>& AppendKey)
{
    // Every key made once into one buffer; each also carries its first
    // sixteen bytes as two numbers, which settle most comparisons alone. No
    // key holds a zero character, so a shorter key's zero fill sorts it first.
    struct TKey {
        std::uint64_t Prefix[2];
        std::uint32_t Offset;
        std::uint32_t Size;
        std::uint32_t Index;
    };
    std::string Folded;
    std::vector<TKey> Keys(Entries.size());
    for (std::size_t I = 0; I < Entries.size(); ++I) {
        const std::size_t At = Folded.size();
        AppendKey(I, Folded);
        TKey& K = Keys[I];
        K.Prefix[0] = K.Prefix[1] = 0;
        K.Offset = static_cast<std::uint32_t>(At);
        K.Size = static_cast<std::uint32_t>(Folded.size() - At);
        for (std::size_t J = 0; J < K.Size && J < 16; ++J)
            K.Prefix[J / 8] |= static_cast<std::uint64_t>(static_cast<unsigned char>(Folded[At + J]))
                               << (56 - 8 * (J % 8));
        K.Index = static_cast<std::uint32_t>(I);
    }
    std::sort(Keys.begin(), Keys.end(), [&](const TKey& A, const TKey& B) {
        if (A.Prefix[0] != B.Prefix[0])
            return A.Prefix[0] < B.Prefix[0];
        if (A.Prefix[1] != B.Prefix[1])
            return A.Prefix[1] < B.Prefix[1];
        const int C = std::memcmp(Folded.data() + A.Offset, Folded.data() + B.Offset, std::min(A.Size, B.Size));
        if (C != 0)
            return C < 0;
        if (A.Size != B.Size)
            return A.Size < B.Size;
        return Entries[A.Index].Name() < Entries[B.Index].Name();
    });
    std::vector<TDirEntry> Sorted;
    Sorted.reserve(Entries.size());
    for (const TKey& K : Keys)
        Sorted.push_back(std::move(Entries[K.Index]));
    Entries.swap(Sorted);
}

void SortByDirName(std::vector<TDirEntry>& Entries)
{
    std::size_t Total = 0;
    for (const TDirEntry& E : Entries)
        Total += E.Name().size();
    SortByKeys(Entries, [&Entries, Total](std::size_t I, std::string& Out) {
        if (Out.empty())
            Out.reserve(Total);
        for (const char C : Entries[I].Name())
            Out.push_back(static_cast<char>(FoldCase(static_cast<unsigned char>(C))));
    });
}

TDirListing::TDirListing() = default;
TDirListing::~TDirListing() = default;

TDirStatus TDirListing::Open(const std::string& Path, bool FollowLink)
{
    FHandle.reset();
    FId = {};
    FEntries.clear();
    FReadStatus = {};
    FRead = false;
    return OpenHandle(Path, FollowLink);
}

TFolderId TDirListing::Id() const
{
    return FHandle ? FId : TFolderId{};
}

std::vector<TDirEntry>& TDirListing::Entries()
{
    if (!FRead && FHandle) {
        FRead = true;
        ReadEntries();
    }
    return FEntries;
}
