#pragma once
// The simulated drive a timing bench runs against, as its command line sets it: the framing
// (--strict: by the line's silence alone, counting the requests that broke it) and the answer time
// (--turnaround-us N).
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>

#include <optional>

#include "sim/drivesim.h"

namespace bench {

struct SimDrive {
    bool strict = false;
    int turnaroundUs = 0;

    void applyFraming(sim::DriveSim &drive) const {
        if (strict) drive.setFraming(sim::Framing::Strict);
    }
    // "drive: strict framing, turnaround 2000 us"
    QString text() const {
        return QStringLiteral("drive: %1 framing, turnaround %2 us")
            .arg(strict ? QStringLiteral("strict") : QStringLiteral("lenient"))
            .arg(turnaroundUs);
    }
};

// The two options, added to a parser; read() after the parser has processed the arguments.
class SimDriveOptions {
  public:
    SimDriveOptions(QCommandLineParser &parser, int defaultTurnaroundUs)
        : strict_(QStringLiteral("strict"),
                  QStringLiteral(
                      "The drive frames by the line's silence and counts the requests that broke it.")),
          turnaround_(QStringLiteral("turnaround-us"), QStringLiteral("The drive's answer time in µs."),
                      QStringLiteral("N"), QString::number(defaultTurnaroundUs)) {
        parser.addOptions({strict_, turnaround_});
    }
    // Nullopt with a message when --turnaround-us is no count of microseconds.
    std::optional<SimDrive> read(const QCommandLineParser &parser, QString *error) const {
        SimDrive drive;
        drive.strict = parser.isSet(strict_);
        bool ok = false;
        drive.turnaroundUs = parser.value(turnaround_).toInt(&ok);
        if (!ok || drive.turnaroundUs < 0) {
            *error = QStringLiteral("--turnaround-us must be a number of microseconds, 0 or more");
            return std::nullopt;
        }
        return drive;
    }

  private:
    QCommandLineOption strict_, turnaround_;
};

}  // namespace bench
