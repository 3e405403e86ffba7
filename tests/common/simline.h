#pragma once
// A simulated drive on the line of the velmora-cli command that talks to it: a drive framing by the
// silence times it at its master's speed and frame format.
#include <QStringList>

#include <algorithm>

#include "core/globals.h"
#include "link/portsettings.h"
#include "sim/drivesim.h"
#include "sim/portline.h"
#include "tests/common/clirun.h"

namespace simtest {

// The line that `args` (--baud, --parity, --data-bits, --stop-bits) choose over `base`, which
// defaults to the line of velmora-cli without a config.ini (9600 8N2).
inline sim::LineOptions cliLineOf(const QStringList &args, TStSwPr base = {}) {
    for (qsizetype i = 0; i + 1 < args.size(); ++i) {
        const QString &v = args[i + 1];
        if (args[i] == QLatin1String("--baud")) {
            const auto it = std::find(kBaudRates.begin(), kBaudRates.end(), v.toInt());
            if (it != kBaudRates.end()) base.ENBAUDRATE = TSimpleBaudRate(it - kBaudRates.begin());
        } else if (args[i] == QLatin1String("--parity")) {
            base.ENPARITY = std::max(0, int(QStringList{"none", "odd", "even"}.indexOf(v)));
        } else if (args[i] == QLatin1String("--data-bits")) {
            base.ENDATABITS = v == QLatin1String("7") ? 1 : 0;
        } else if (args[i] == QLatin1String("--stop-bits")) {
            base.ENSTOPBITS = v == QLatin1String("2") ? 1 : 0;
        }
    }
    return sim::lineOptionsOf(base);
}

// Puts `drive` on the line of the command `args`.
inline void onCliLine(sim::DriveSim &drive, const QStringList &args, const TStSwPr &base = {}) {
    drive.setLine(cliLineOf(args, base));
}

// What `job` returns, with the violations `drive` counted while it ran added to `tally` (for a
// cleanup() that asserts none).
template <typename Job>
auto countViolations(const sim::DriveSim &drive, quint64 &tally, Job &&job) {
    const quint64 before = drive.violations();
    auto result = job();
    tally += drive.violations() - before;
    return result;
}

// velmora-cli `params` `args` on the tests' short pacing, at 115200 on `drive`'s pseudo-terminal with
// the drive on that line, and the violations it counted meanwhile added to `tally`.
inline clitest::Run runParamsOn(sim::DriveSim &drive, const QStringList &args, const QString &workDir,
                                int finishMs, quint64 &tally) {
    const QStringList command =
        QStringList{"params"} + args + QStringList{"--port", drive.slavePath(), "--baud", "115200"};
    onCliLine(drive, command);
    return countViolations(drive, tally, [&] { return clitest::runQuickCli(command, workDir, finishMs); });
}

}  // namespace simtest
