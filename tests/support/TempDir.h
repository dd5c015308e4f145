// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A temporary folder for one test, removed with everything in it afterwards.

#include <cstdint>
#include <string>
#include <vector>

class TTempDir {
public:
    TTempDir();
    ~TTempDir();
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return Root; }
    // Root + "/" + name
    std::string File(const std::string& name) const;

private:
    std::string Root;
};

std::vector<std::uint8_t> ReadBytes(const std::string& path);
// The file's read-only mark: the owner-write bit cleared, or on Windows the
// read-only attribute set.
void MakeReadOnly(const std::string& path);
void MakeFolder(const std::string& path);
// Sets the file's length without writing the bytes (sparse where the file
// system allows), and tells it.
void ResizeFile(const std::string& path, std::uint64_t length);
std::uint64_t FileSize(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);
