#pragma once
// The Drive table that reading the simulator's parameter set gives: every descriptor decoded as
// the drive link decodes it, identification from the simulator's own identification registers.
#include <vector>

#include "link/registers.h"
#include "params/drivelink.h"
#include "params/drivetable.h"
#include "sim/driveregisters.h"
#include "sim/drivesim.h"
#include "sim/paramset.h"
#include "sim/portline.h"

namespace simtable {

// Bound of a wait for identification, a write or a failure: a few of the program's answer time-outs.
constexpr int kWaitMs = int(DriveLinkTiming{}.answerTimeout.count()) * 5;
// A read-all of the whole simulated set in fast mode takes a few seconds.
constexpr int kReadAllMs = 60000;

inline const sim::ParamSet &builtInSet() {
    static const sim::ParamSet set = *sim::ParamSet::builtIn();
    return set;
}

inline ParaTable driveTable(const sim::ParamSet &set) {
    ParaTable t;
    t.GpsNum = UBYTE(set.groupCount());
    for (int g = 0; g < set.groupCount(); ++g) {
        t.FuncNum[size_t(g)] = UBYTE(set.highestIndex(g));
        t.groupTitles.append(groupName(g));
    }
    for (const sim::Param &p : set.params())
        t.ParaArray.push_back(descriptorRecord(
            p.group, p.index, {p.value, p.max, p.min, p.attr, p.defaultValue}, p.description, p.unit));
    t.computeHeaderRows();
    sim::DriveRegisters regs(set);
    const UWORD type = regs.read(reg::DRIVE_TYPE, 0).value_or(0);
    t.DriveType = UBYTE(type >> 8);
    t.DriveModel = UBYTE(type & 0xFF);
    t.DrInfo = composeDriveInfo(t, t.DriveType, t.DriveModel, regs.read(reg::BUILD_WORD1, 0).value_or(0),
                                regs.read(reg::BUILD_WORD2, 0).value_or(0));
    return t;
}

// A small Drive table to serve: group g holds counts[g] parameters (at least one), each writable
// with one decimal, value 10 × f + g, range 0..999.9, described "Pg-f" in "Hz"; identification from
// the two bytes and sub-versions given. Rows are then reshaped with setRow().
inline ParaTable smallTable(const std::vector<int> &counts, UBYTE type = 0x32, UBYTE model = 0x0F,
                            UWORD subVer1 = 0x2405, UWORD subVer2 = 0x1702) {
    ParaTable t;
    t.GpsNum = UBYTE(counts.size());
    t.DriveType = type;
    t.DriveModel = model;
    for (int g = 0; g < int(counts.size()); ++g) {
        t.FuncNum[size_t(g)] = UBYTE(counts[size_t(g)] - 1);
        t.groupTitles.append(groupName(g));
        for (int f = 0; f < counts[size_t(g)]; ++f)
            t.ParaArray.push_back(descriptorRecord(g, f, {UWORD(10 * f + g), 9999, 0, 0x0100, 0},
                                                   QStringLiteral("P%1-%2").arg(g).arg(f),
                                                   QStringLiteral("Hz")));
    }
    t.computeHeaderRows();
    t.DrInfo = composeDriveInfo(t, type, model, subVer1, subVer2);
    return t;
}

// Replaces row g-f of a table made by smallTable().
inline void setRow(ParaTable &t, int g, int f, const ParaDescriptor &d, const QString &description,
                   const QString &unit = {}) {
    t.ParaArray[size_t(t.rowOf(g, f))] = descriptorRecord(g, f, d, description, unit);
    t.computeHeaderRows();
    t.DrInfo = composeDriveInfo(t, t.DriveType, t.DriveModel, t.DrInfo.SUBVER1.toUShort(nullptr, 16),
                                t.DrInfo.SUBVER2.toUShort(nullptr, 16));
}

// Starts `sim` and points `settings` at it: 115200 8N1, the drive on the same line, the answers
// unpaced. False, with the reason
// as a warning, when it cannot start.
inline bool startSim(sim::DriveSim &sim, TStSwPr &settings) {
    QString error;
    if (!sim.start(&error)) {
        qWarning("%s", qPrintable(error));
        return false;
    }
    settings.STRCOMPORT = sim.slavePath();
    settings.ENBAUDRATE = BDRT_115200;
    settings.ENSTOPBITS = 0;
    sim.setLine(sim::lineOptionsOf(settings));
    return true;
}

// The Drive table a read-all of the built-in set gives.
inline ParaTable builtInTable() {
    return driveTable(builtInSet());
}

}  // namespace simtable
