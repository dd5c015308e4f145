// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search's short texts for Windows error codes, shared by its Windows
// files only. The common failures read as on every other system.

#include "search/DirEnum.h"

// The code and text for a failed call's Windows error code.
TDirStatus DirStatusOfWin32(unsigned long Code);
