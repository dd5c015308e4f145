// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search's short texts for the system's error numbers, shared by its
// POSIX files only.

#include "search/DirEnum.h"

// The code and text for a failed call's errno.
TDirStatus DirStatusOfErrno(int Errno);
