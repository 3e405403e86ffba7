#pragma once
// The Drive table that reading the simulator's parameter set gives: every descriptor decoded as
// the drive link decodes it, identification from the simulator's own identification registers.
#include "core/registers.h"
#include "params/drivelink.h"
#include "params/drivetable.h"
#include "sim/driveregisters.h"
#include "sim/paramset.h"

namespace simtable {

// Bound of a wait for identification, a write or a failure: a few answer time-outs.
constexpr int kWaitMs = int(DriveLink::kAnswerTimeout.count()) * 5;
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

// The Drive table a read-all of the built-in set gives.
inline ParaTable builtInTable() {
    return driveTable(builtInSet());
}

}  // namespace simtable
