#pragma once

// The control thread's context on a rig: the rig's own link, model, settings, unpacker and
// synchronised calls; no settings file and no program log. The rig adds what else it needs
// (windows, traffic sink, timing).

#include "control/car_thread.h"

namespace vexa3::test
{

inline TCarThread::Context RigThreadContext(COMMANDER &link, WAREHOUSE &model, SETUP_PARAMS &setup,
                                            UNPACKER &unpacker, TThreadSync &sync)
{
    TCarThread::Context c;
    c.link = &link;
    c.model = &model;
    c.setup = &setup;
    c.unpacker = &unpacker;
    c.settings = [] { return static_cast<TFastIniFile *>(nullptr); };
    c.log = [] { return static_cast<SERIAL_LOG *>(nullptr); };
    c.sync = &sync;
    return c;
}

} // namespace vexa3::test
