#pragma once
// The drive simulator and the program's shared port set up to talk to it: on its pseudo-terminal,
// or on the loopback address through the simulator's TCP front (Modbus TCP or RTU over TCP).
#include <QMetaType>
#include <QString>
#include <QTest>

#include <memory>
#include <optional>

#include "core/globals.h"
#include "core/tfmpublic.h"
#include "sim/drivesim.h"
#include "sim/tcpfront.h"

// Which link a test row runs on: the pseudo-terminal, or one of the two network protocols.
enum class SimLinkKind { Serial, ModbusTcp, RtuOverTcp };
Q_DECLARE_METATYPE(SimLinkKind)

struct SimLink {
    std::unique_ptr<sim::DriveSim> sim;
    std::unique_ptr<sim::TcpFront> front;  // network links only
    std::unique_ptr<Globals> g;
    std::unique_ptr<TfmPublic> pub;

    // Starts the simulator and points the settings at it (serial: 115200 baud, 8N1; network: the
    // front's port on 127.0.0.1); the port stays closed. A link already started is let go first, in
    // the order reset() keeps (the link object before the settings it reads).
    bool start(QString *error, SimLinkKind kind = SimLinkKind::Serial) {
        reset();
        sim = std::make_unique<sim::DriveSim>();
        if (!sim->start(error)) return false;
        g = std::make_unique<Globals>();
        g->StSwPr.STRCOMPORT = sim->slavePath();
        g->StSwPr.ENBAUDRATE = BDRT_115200;
        g->StSwPr.ENSTOPBITS = 0;
        if (kind != SimLinkKind::Serial) {
            front = std::make_unique<sim::TcpFront>(*sim, kind == SimLinkKind::ModbusTcp
                                                              ? sim::NetProtocol::ModbusTcp
                                                              : sim::NetProtocol::RtuOverTcp);
            if (!front->listen(QStringLiteral("127.0.0.1"), 0, error)) return false;
            g->StSwPr.ENLINK = 1;
            g->StSwPr.ENNETPROTOCOL = kind == SimLinkKind::RtuOverTcp ? 1 : 0;
            g->StSwPr.STRNETHOST = QStringLiteral("127.0.0.1");
            g->StSwPr.SLNETPORT = front->port();
        }
        pub = std::make_unique<TfmPublic>(*g);
        return true;
    }
    void reset() {
        pub.reset();
        g.reset();
        front.reset();
        sim.reset();
    }
    // The link goes: the adapter is unplugged (the pseudo-terminal closes), or the device server is
    // switched off (its connections close and it listens no more).
    void lose() {
        if (front)
            front->stop();
        else
            sim->stop();
    }
    // "tcp://127.0.0.1:PORT" or "rtu-tcp://127.0.0.1:PORT"; the device path on the serial link.
    QString address() const {
        if (!front) return sim->slavePath();
        return QStringLiteral("%1://127.0.0.1:%2")
            .arg(g->StSwPr.ENNETPROTOCOL == 1 ? QStringLiteral("rtu-tcp") : QStringLiteral("tcp"))
            .arg(front->port());
    }
};

// The data column "link" with one row per link kind, each row named `prefix` + its kind.
inline void addLinkRows(const char *prefix = "") {
    QTest::addColumn<SimLinkKind>("link");
    QTest::newRow(qPrintable(QLatin1String(prefix) + QLatin1String("serial"))) << SimLinkKind::Serial;
    QTest::newRow(qPrintable(QLatin1String(prefix) + QLatin1String("tcp"))) << SimLinkKind::ModbusTcp;
    QTest::newRow(qPrintable(QLatin1String(prefix) + QLatin1String("rtu-tcp"))) << SimLinkKind::RtuOverTcp;
}
