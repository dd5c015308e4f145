// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small helpers that build Windows folder trees for tests. Paths are UTF-8,
// any length; each helper throws when the system refuses.

#include <string>

void MakeFile(const std::string& Path, const std::string& Bytes = {});
void MakeDir(const std::string& Path);
// Sets the attribute bits (FILE_ATTRIBUTE_...) of an existing entry.
void SetAttributes(const std::string& Path, unsigned long Attributes);
// A junction at Path to the folder Target; false where the file system
// cannot hold one (wine before 9 has no reparse points).
bool MakeJunction(const std::string& Target, const std::string& Path);
// A symbolic link at Path to Target; false where it cannot be made (no
// privilege or developer mode, or no reparse points).
bool MakeSymlink(const std::string& Target, const std::string& Path, bool ToFolder);
