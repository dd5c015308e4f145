// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a path names, found without opening it: a front end tells folders
// from files this way before it searches or stamps, so that a FIFO or a
// device is never opened (opening a FIFO would release a program waiting to
// write into it, and its bytes would be lost).

#include <cstdint>
#include <string>

enum class TPathKind : std::uint8_t {
    Missing, // nothing there, or a part of the path is no folder
    Folder,
    Regular, // a regular file
    Other,   // a FIFO, socket, device or anything else that is no regular file
    Error,   // the path could not be looked at; Reason says why
};

struct TPathProbe {
    TPathKind Kind = TPathKind::Missing;
    std::string Reason; // for Error (e.g. "permission denied", "file name too long")
};

// Links are followed: a link to a folder stands for the folder.
TPathProbe ProbePath(const std::string& Path);

// The path lies on a file system reached over a network (NFS, SMB/CIFS, a
// FUSE mount such as sshfs), where every file call waits a round trip. False
// when it cannot be told.
bool OnNetworkFileSystem(const std::string& Path);
