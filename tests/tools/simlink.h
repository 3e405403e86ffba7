#pragma once
// The drive simulator and the program's shared port set up to talk to it: on its pseudo-terminal,
// or on the loopback address through the simulator's network front (Modbus TCP, RTU over TCP or RTU
// over UDP).
#include <QFile>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

#include "core/globals.h"
#include "link/linktransport.h"
#include "link/tfmpublic.h"
#include "sim/drivesim.h"
#include "sim/netfront.h"
#include "sim/portline.h"

// Which link a test row runs on: the pseudo-terminal, or one of the network protocols.
enum class SimLinkKind { Serial, ModbusTcp, RtuOverTcp, RtuOverUdp };
Q_DECLARE_METATYPE(SimLinkKind)

inline sim::NetProtocol netProtocolOf(SimLinkKind kind) {
    switch (kind) {
        case SimLinkKind::RtuOverTcp:
            return sim::NetProtocol::RtuOverTcp;
        case SimLinkKind::RtuOverUdp:
            return sim::NetProtocol::RtuOverUdp;
        default:
            return sim::NetProtocol::ModbusTcp;
    }
}

struct SimLink {
    std::unique_ptr<sim::DriveSim> sim;
    std::unique_ptr<sim::NetFront> front;  // network links only
    std::unique_ptr<Globals> g;
    std::unique_ptr<TfmPublic> pub;
    // The serial link's device: a symlink to the pseudo-terminal, which lose() removes. Tests run side
    // by side, and a pseudo-terminal's number freed by one is soon another's: a lost device's path must
    // not open again on another test's drive.
    std::unique_ptr<QTemporaryDir> deviceDir;
    // Set before start(): the simulated drive answers ahead of ordinary threads, as a drive's own
    // processor does whatever else this machine runs (sim::DriveSim::setRaisedPriority), for tests
    // that hold it to a real drive's timing for seconds on end.
    bool raisedDrive = false;

    // Starts the simulator and points the settings at it (serial: 115200 baud, 8N1, the drive on the
    // same line; network: the front's port on 127.0.0.1); the port stays closed. A link already started is
    // let go first, in the order reset() keeps (the link object before the settings it reads).
    bool start(QString *error, SimLinkKind kind = SimLinkKind::Serial) {
        reset();
        sim = std::make_unique<sim::DriveSim>();
        sim->setRaisedPriority(raisedDrive);
        if (!sim->start(error)) return false;
        g = std::make_unique<Globals>();
        deviceDir = std::make_unique<QTemporaryDir>();
        const QString device = deviceDir->filePath(QStringLiteral("drive"));
        if (!QFile::link(sim->slavePath(), device)) {
            if (error) *error = QStringLiteral("cannot link %1 to the simulator's device").arg(device);
            return false;
        }
        g->StSwPr.STRCOMPORT = device;
        g->StSwPr.ENBAUDRATE = BDRT_115200;
        g->StSwPr.ENSTOPBITS = 0;
        sim->setLine(sim::lineOptionsOf(g->StSwPr));
        if (kind != SimLinkKind::Serial) {
            front = sim::makeNetFront(*sim, netProtocolOf(kind));
            if (!front->listen(QStringLiteral("127.0.0.1"), 0, error)) return false;
            if (!parseLinkUrl(QStringLiteral("%1://127.0.0.1:%2")
                                  .arg(sim::netProtocolScheme(netProtocolOf(kind)))
                                  .arg(front->port()),
                              g->StSwPr, error))
                return false;
        }
        pub = std::make_unique<TfmPublic>(*g);
        return true;
    }
    // Requests the serial drive got too soon after its last answer, or into it (0 on a network link).
    quint64 violations() const { return sim ? sim->violations() : 0; }
    void reset() {
        pub.reset();
        g.reset();
        front.reset();
        sim.reset();
        deviceDir.reset();
    }
    // The link goes: the adapter is unplugged (the pseudo-terminal closes), or the device server is
    // switched off (its connections close and it listens no more; over UDP it answers no more).
    void lose() {
        if (front) {
            front->stop();
        } else {
            QFile::remove(g->StSwPr.STRCOMPORT);
            sim->stop();
        }
    }
    // "tcp://127.0.0.1:PORT", "rtu-tcp://…" or "rtu-udp://…"; the device path on the serial link.
    QString address() const { return front ? describeLink(g->StSwPr) : g->StSwPr.STRCOMPORT; }
};

// Which rows addLinkRows gives: the links that can be lost (a serial device, a TCP connection), or
// those and RTU over UDP, which has no connection to lose.
enum class LinkRows { Losable, Every };

// The data column "link" with one row per link kind, each row named `prefix` + its kind.
inline void addLinkRows(const char *prefix = "", LinkRows rows = LinkRows::Losable) {
    QTest::addColumn<SimLinkKind>("link");
    QTest::newRow(qPrintable(QLatin1String(prefix) + QLatin1String("serial"))) << SimLinkKind::Serial;
    QTest::newRow(qPrintable(QLatin1String(prefix) + QLatin1String("tcp"))) << SimLinkKind::ModbusTcp;
    QTest::newRow(qPrintable(QLatin1String(prefix) + QLatin1String("rtu-tcp"))) << SimLinkKind::RtuOverTcp;
    if (rows == LinkRows::Every)
        QTest::newRow(qPrintable(QLatin1String(prefix) + QLatin1String("rtu-udp")))
            << SimLinkKind::RtuOverUdp;
}
