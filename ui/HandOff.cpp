// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/HandOff.h"

namespace HandOff {

std::recursive_mutex& Gate()
{
    static std::recursive_mutex gate;
    return gate;
}

} // namespace HandOff
