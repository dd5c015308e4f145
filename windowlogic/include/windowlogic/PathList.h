// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The listed files' paths, held compactly: each folder once, the names one
// after another in large blocks, and 12 bytes a row. A million paths as
// strings cost about 100 bytes each beyond their names; here they cost
// little more than the names.
//
// Copies share the paths they hold, so that a worker can read a complete list
// while the window keeps showing it. Adding to a list that a copy shares
// gives it rows of its own first; the names already there stay shared.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TPathList {
public:
    // Where a path's name starts: after its last separator.
    using TNameStart = std::size_t (*)(std::string_view path);
    explicit TPathList(TNameStart nameStart);

    std::size_t size() const { return D->NameAt.size(); }
    bool empty() const { return D->NameAt.empty(); }
    void Add(std::string_view path);
    // Room for this many rows without moving the row arrays.
    void Reserve(std::size_t rows);
    // The path of a row, as it was added.
    std::string operator[](std::size_t row) const;
    // The part after the folder, and the folder with its separator.
    std::string_view Name(std::size_t row) const;
    std::string_view Folder(std::size_t row) const;
    // The paths of rows first to end (at most the list's size), as strings,
    // for a run or a test.
    std::vector<std::string> Paths(std::size_t first = 0, std::size_t end = SIZE_MAX) const;
    // Drops the rows from row on; their names' bytes stay until Clear.
    void Truncate(std::size_t rows);
    // Empties the list. Its old paths live on in copies that hold them.
    void Clear();
    // What the list holds, for a worker to drop when the window must not
    // wait for a large list to be freed.
    std::shared_ptr<const void> Holder() const { return D; }

private:
    static constexpr std::size_t BlockSize = std::size_t{1} << 20;
    struct TData {
        // Two arrays rather than one of pairs: 12 bytes a row, not 16.
        std::vector<std::uint32_t> FolderOf;
        // Where a name's length stands: block * BlockSize + offset. The
        // name follows its length.
        std::vector<std::uint64_t> NameAt;
        std::vector<std::shared_ptr<const std::string>> Folders; // never moved: the index views them
        std::unordered_map<std::string_view, std::uint32_t> FolderIndex;
        // Blocks are shared with copies and never move, so a name once
        // written stays where it is.
        std::vector<std::shared_ptr<char[]>> Blocks;
        std::size_t Used = BlockSize; // bytes taken in the last block
    };
    std::uint32_t FolderIndex(std::string_view folder);
    void Own();

    TNameStart NameStart;
    std::shared_ptr<TData> D;
};
