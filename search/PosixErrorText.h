#pragma once
// The search's short texts for the system's error numbers, shared by its
// POSIX files only.

#include "search/DirEnum.h"

// The code and text for a failed call's errno. A link refused where none is
// followed comes back as ELOOP; with LinkRefused the caller says that is
// what it meant.
TDirStatus DirStatusOfErrno(int Errno, bool LinkRefused = false);
