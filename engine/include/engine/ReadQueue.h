// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Files read in flight, each reading reported in the order the files were
// added (see InFlight.h): what `show` and the window's details read.

#include "acid/AcidReader.h"
#include "acid/FileIo.h"
#include "engine/InFlight.h"

#include <string>

// What the reader says of a FIFO, socket or device, without opening one.
TAcidReading NotRegularReading();

struct TReadWorker {
    using TResult = TAcidReading;
    TFileIo* Io = &TFileIo::System();
    TAcidReading operator()(const std::string& path, bool regular) const
    {
        return regular ? ReadAcidProperties(path, *Io) : NotRegularReading();
    }
};

using TReadQueue = TInFlightQueue<TReadWorker>;
