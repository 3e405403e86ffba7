#pragma once
// What the parameter benches share: the largest table the storage holds and the timing of repeated
// runs, printed as median and slowest in milliseconds.
#include <QElapsedTimer>
#include <QString>

#include <algorithm>
#include <type_traits>
#include <vector>

#include "params/drivetable.h"

namespace bench {

constexpr int kRuns = 15;

// 700 Drive-form rows in 21 groups: every eleventh hidden, every fifth read-only, two decimals,
// values spread so that some differ from their defaults.
inline ParaTable largestTable() {
    ParaTable t;
    t.GpsNum = kMaxGroups;
    int left = kMaxParaRows;
    for (int g = 0; g < kMaxGroups; ++g) {
        const int rows = left / (kMaxGroups - g);
        left -= rows;
        t.FuncNum[size_t(g)] = UBYTE(rows - 1);
        t.groupTitles.append(groupName(g));
        for (int f = 0; f < rows; ++f) {
            const UWORD att = f % 11 == 10 ? 0x8200 : (f % 5 == 4 ? 0x0208 : 0x0200);
            t.ParaArray.push_back(descriptorRecord(g, f, {UWORD(100 + f % 3), 40000, 0, att, 100},
                                                   QStringLiteral("参数 %1-%2").arg(g).arg(f),
                                                   QStringLiteral("Hz")));
        }
    }
    t.DriveType = 50;
    t.DriveModel = 15;
    t.computeHeaderRows();
    t.DrInfo = composeDriveInfo(t, t.DriveType, t.DriveModel, 0x2405, 0x1702);
    return t;
}

struct Figures {
    double median = -1;  // -1: a run failed
    double worst = -1;
};

// Runs fn kRuns times. A fn that returns bool stops the series at its first false.
template <typename Fn>
Figures measure(Fn fn) {
    std::vector<double> ms;
    for (int i = 0; i < kRuns; ++i) {
        QElapsedTimer timer;
        timer.start();
        if constexpr (std::is_same_v<decltype(fn()), bool>) {
            if (!fn()) return {};
        } else {
            fn();
        }
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.back()};
}

// "what: median 1.2 ms, slowest 3.4 ms"
inline QString figuresLine(const QString &what, const Figures &f) {
    return QStringLiteral("%1: median %2 ms, slowest %3 ms\n")
        .arg(what)
        .arg(f.median, 0, 'f', 1)
        .arg(f.worst, 0, 'f', 1);
}

}  // namespace bench
