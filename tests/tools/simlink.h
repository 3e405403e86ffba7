#pragma once
// The drive simulator on a pseudo-terminal and the program's shared port set up to talk to it.
#include <QString>

#include <memory>

#include "core/globals.h"
#include "core/tfmpublic.h"
#include "sim/drivesim.h"

struct SimLink {
    std::unique_ptr<sim::DriveSim> sim;
    std::unique_ptr<Globals> g;
    std::unique_ptr<TfmPublic> pub;

    // Starts the simulator and points the settings at it (115200 baud, 8N1); the port stays closed.
    bool start(QString *error) {
        sim = std::make_unique<sim::DriveSim>();
        if (!sim->start(error)) return false;
        g = std::make_unique<Globals>();
        g->StSwPr.STRCOMPORT = sim->slavePath();
        g->StSwPr.ENBAUDRATE = BDRT_115200;
        g->StSwPr.ENSTOPBITS = 0;
        pub = std::make_unique<TfmPublic>(*g);
        return true;
    }
    void reset() {
        pub.reset();
        g.reset();
        sim.reset();
    }
};
