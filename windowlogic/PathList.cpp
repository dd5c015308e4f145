// SPDX-License-Identifier: GPL-3.0-or-later
#include "windowlogic/PathList.h"

#include <algorithm>
#include <cstring>

TPathList::TPathList(TNameStart nameStart) : NameStart(nameStart), D(std::make_shared<TData>()) {}

void TPathList::Own()
{
    // A copy reads these rows: the new ones go into rows of this list's own.
    if (D.use_count() > 1)
        D = std::make_shared<TData>(*D);
}

void TPathList::Reserve(std::size_t rows)
{
    Own();
    D->FolderOf.reserve(rows);
    D->NameAt.reserve(rows);
}

std::uint32_t TPathList::FolderIndex(std::string_view folder)
{
    // A search gives a folder's files together: most rows take the last one.
    if (!D->Folders.empty() && *D->Folders.back() == folder)
        return static_cast<std::uint32_t>(D->Folders.size() - 1);
    if (const auto found = D->FolderIndex.find(folder); found != D->FolderIndex.end())
        return found->second;
    D->Folders.push_back(std::make_shared<const std::string>(folder));
    const auto index = static_cast<std::uint32_t>(D->Folders.size() - 1);
    D->FolderIndex.emplace(*D->Folders.back(), index);
    return index;
}

void TPathList::Add(std::string_view path)
{
    Own();
    const std::size_t start = NameStart(path);
    const std::string_view name = path.substr(start);
    // The name's length, 7 bits a byte, then the name.
    char length[10];
    std::size_t lengthBytes = 0;
    for (std::size_t left = name.size();; left >>= 7) {
        length[lengthBytes++] = static_cast<char>((left & 0x7f) | (left >= 0x80 ? 0x80 : 0));
        if (left < 0x80)
            break;
    }
    const std::size_t need = lengthBytes + name.size();
    if (D->Used + need > BlockSize || D->Blocks.empty()) {
        // A name never spans two blocks; one longer than a block has one of its own.
        D->Blocks.push_back(std::shared_ptr<char[]>(new char[std::max(BlockSize, need)]));
        D->Used = 0;
    }
    char* at = D->Blocks.back().get() + D->Used;
    std::memcpy(at, length, lengthBytes);
    std::memcpy(at + lengthBytes, name.data(), name.size());
    D->FolderOf.push_back(FolderIndex(path.substr(0, start)));
    D->NameAt.push_back(static_cast<std::uint64_t>(D->Blocks.size() - 1) * BlockSize + D->Used);
    // A long name's block is full; the next name starts a new one.
    D->Used = need > BlockSize ? BlockSize : D->Used + need;
}

std::string_view TPathList::Name(std::size_t row) const
{
    const std::uint64_t at = D->NameAt[row];
    const char* p = D->Blocks[at / BlockSize].get() + at % BlockSize;
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += 7) {
        const auto byte = static_cast<unsigned char>(*p++);
        length |= static_cast<std::size_t>(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            break;
    }
    return {p, length};
}

std::string_view TPathList::Folder(std::size_t row) const
{
    return *D->Folders[D->FolderOf[row]];
}

std::string TPathList::operator[](std::size_t row) const
{
    const std::string_view folder = Folder(row);
    const std::string_view name = Name(row);
    std::string path;
    path.reserve(folder.size() + name.size());
    path.append(folder).append(name);
    return path;
}

std::vector<std::string> TPathList::Paths(std::size_t first, std::size_t end) const
{
    std::vector<std::string> paths;
    end = std::min(end, size());
    if (first < end)
        paths.reserve(end - first);
    for (std::size_t row = first; row < end; ++row)
        paths.push_back((*this)[row]);
    return paths;
}

void TPathList::Truncate(std::size_t rows)
{
    if (rows >= size())
        return;
    Own();
    D->FolderOf.resize(rows);
    D->NameAt.resize(rows);
}

void TPathList::Clear()
{
    D = std::make_shared<TData>();
}
