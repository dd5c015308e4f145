// SPDX-License-Identifier: GPL-3.0-or-later
#include "audition/AuditionSound.h"

// This build has no decoder: every file says why it cannot be played.

TAuditionDecode DecodeForAudition(const std::string&, double, const std::atomic<bool>*)
{
    TAuditionDecode decode;
    decode.Problem = "no sound decoding in this build";
    return decode;
}
