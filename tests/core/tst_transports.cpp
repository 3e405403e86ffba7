// The transport table and what reads it: each transport's description, the links the user names
// (device paths and SCHEME://HOST:PORT), the stored choice in config.ini, and the texts that name a
// link.
#include <QtTest>

#include "link/linktransport.h"
#include "link/settings.h"

namespace {

// Gives the empty string for the serial port, whose table entry has no scheme.
QString schemeOf(const TStSwPr &s) {
    return QLatin1String(transportOf(s).scheme);
}

}  // namespace

// The tests approach the table from several sides: by scheme, by the pair of stored values ENLINK
// and ENNETPROTOCOL, and by the link text a user types. Each way must end at the same
// TransportKind entry, which transportOf finds again from the record. The temporary directory
// serves only the test that goes through config.ini.
class TestTransports : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private slots:
    // What each transport is, as the dialogs, the URL parser, the Scope and the drive link read it.
    void table_data() {
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("device");  // takes the device and line settings
        QTest::addColumn<bool>("unitId");
        QTest::addColumn<bool>("lineSilences");
        QTest::addColumn<bool>("pipelined");
        QTest::addColumn<int>("framing");
        QTest::addColumn<int>("link");      // ENLINK
        QTest::addColumn<int>("protocol");  // ENNETPROTOCOL, -1: not stored
        // RTU framing alone doesn't bring line silences: this row has them, while the two RTU
        // network rows don't.
        QTest::newRow("serial") << ""
                                << "Serial port" << true << false << true << false << int(Framing::Rtu) << 0
                                << -1;
        // The one row with a unit ID, pipelining and MBAP framing.
        QTest::newRow("tcp") << "tcp"
                             << "Modbus TCP" << false << true << false << true << int(Framing::Mbap) << 1
                             << 0;
        QTest::newRow("rtu-tcp") << "rtu-tcp"
                                 << "RTU over TCP" << false << false << false << false << int(Framing::Rtu)
                                 << 1 << 1;
        QTest::newRow("rtu-udp") << "rtu-udp"
                                 << "RTU over UDP" << false << false << false << false << int(Framing::Rtu)
                                 << 1 << 2;
    }
    void table() {
        QFETCH(QString, scheme);
        QFETCH(QString, title);
        QFETCH(bool, device);
        QFETCH(bool, unitId);
        QFETCH(bool, lineSilences);
        QFETCH(bool, pipelined);
        QFETCH(int, framing);
        QFETCH(int, link);
        QFETCH(int, protocol);
        const TransportKind *k = transportForScheme(scheme);
        // Must come before the fields are read: an unknown scheme gives a null pointer, and
        // QVERIFY leaves the test there.
        QVERIFY(k);
        QCOMPARE(QLatin1String(k->title), title);
        QCOMPARE(k->fields.device, device);
        // One column covers five flags: line settings go with the device, while host, port and
        // timeouts are set exactly when there is no device.
        QCOMPARE(k->fields.lineSettings, device);
        QCOMPARE(k->fields.host, !device);
        QCOMPARE(k->fields.port, !device);
        QCOMPARE(k->fields.timeouts, !device);
        QCOMPARE(k->fields.unitId, unitId);
        QCOMPARE(k->lineSilences, lineSilences);
        QCOMPARE(k->pipelined, pipelined);
        QCOMPARE(int(k->framing), framing);
        QCOMPARE(int(k->storedLink), link);
        QCOMPARE(int(k->storedProtocol), protocol);
        // The stored values choose it, and choosing it stores them.
        TStSwPr s;
        // Starting from 1 makes both outcomes visible: Modbus TCP must overwrite it with 0 and RTU
        // over UDP with 2, while the serial port, whose protocol is -1, must leave the 1 alone.
        s.ENNETPROTOCOL = 1;
        chooseTransport(s, *k);
        // Compares addresses: transportOf must return the table's own entry, not a copy.
        QCOMPARE(&transportOf(s), k);
        QCOMPARE(int(s.ENLINK), link);
        QCOMPARE(int(s.ENNETPROTOCOL), protocol < 0 ? 1 : protocol);  // the serial port keeps it
    }

    // One transport a scheme, each in the table once; the serial port first, the default link.
    void tableNamesEachTransportOnce() {
        const auto table = transportTable();
        QCOMPARE(table.front(), transportForScheme(u""));
        QCOMPARE(&transportOf(TStSwPr{}), table.front());
        // A set drops duplicates, so its size equals the table's only if no two entries share a
        // value. Stored values are compared as pairs, since the network transports all have link 1
        // and differ in the protocol alone.
        QSet<QString> schemes;
        QSet<QPair<int, int>> stored;
        for (const TransportKind *k : table) {
            schemes.insert(QLatin1String(k->scheme));
            stored.insert({int(k->storedLink), int(k->storedProtocol)});
            QVERIFY(k->makeStream);
        }
        QCOMPARE(schemes.size(), qsizetype(table.size()));
        QCOMPARE(stored.size(), qsizetype(table.size()));
        // The scheme has to match as a whole: udp doesn't find rtu-udp.
        QVERIFY(!transportForScheme(u"udp"));
    }

    void parseLinkUrl_data() {
        QTest::addColumn<QString>("text");
        // Empty and null differ here: "" arrives as an empty string and means the serial port,
        // while QString() is null and means refused. Swapping them turns a row's expectation
        // around.
        QTest::addColumn<QString>("scheme");  // the transport chosen; null: refused
        QTest::addColumn<QString>("where");   // device, or host:port
        QTest::addColumn<QString>("refusal");
        QTest::newRow("device") << "/dev/ttyUSB0"
                                << ""
                                << "/dev/ttyUSB0"
                                << "";
        QTest::newRow("device, Windows") << "COM3"
                                         << ""
                                         << "COM3"
                                         << "";
        QTest::newRow("modbus tcp") << "tcp://192.168.1.20:502"
                                    << "tcp"
                                    << "192.168.1.20:502"
                                    << "";
        QTest::newRow("rtu over tcp") << "rtu-tcp://gw-3.plant.local:4001"
                                      << "rtu-tcp"
                                      << "gw-3.plant.local:4001"
                                      << "";
        QTest::newRow("rtu over udp") << "rtu-udp://10.0.0.7:4001"
                                      << "rtu-udp"
                                      << "10.0.0.7:4001"
                                      << "";
        // The brackets only set the address apart from the port and aren't stored in the host. The
        // where column joins the stored parts plainly, hence fe80::1:4001, and describeLink has to
        // put the brackets back.
        QTest::newRow("ipv6") << "rtu-udp://[fe80::1]:4001"
                              << "rtu-udp"
                              << "fe80::1:4001"
                              << "";
        QTest::newRow("unknown scheme") << "udp://10.0.0.7:4001" << QString() << ""
                                        << "names no link: give a device path, or one of tcp://HOST:PORT";
        // Although the serial port's own scheme is empty, a text with :// and nothing before it is
        // neither the serial port nor a device path.
        QTest::newRow("empty scheme") << "://10.0.0.7:4001" << QString() << ""
                                      << "names no link";
        // No transport falls back to a default port; it must be given.
        QTest::newRow("no port") << "rtu-udp://10.0.0.7" << QString() << ""
                                 << "must be rtu-udp://HOST:PORT with a port from 1 to 65535";
        QTest::newRow("port 0") << "tcp://10.0.0.7:0" << QString() << ""
                                << "must be tcp://HOST:PORT";
        // Parts beyond host and port, such as a path or a user name, refuse the link instead of
        // being dropped.
        QTest::newRow("path") << "rtu-tcp://10.0.0.7:4001/x" << QString() << ""
                              << "must be rtu-tcp://HOST:PORT";
        QTest::newRow("user") << "tcp://me@10.0.0.7:502" << QString() << ""
                              << "must be tcp://HOST:PORT";
    }
    void parseLinkUrl() {
        QFETCH(QString, text);
        QFETCH(QString, scheme);
        QFETCH(QString, where);
        QFETCH(QString, refusal);
        TStSwPr s;
        s.ENLINK = 1;  // a network before, so that a device must choose the serial port
        s.ENNETPROTOCOL = 0;
        const TStSwPr before = s;
        QString error;
        // The leading :: is needed because this slot has the same name and would hide the free
        // function.
        const bool ok = ::parseLinkUrl(text, s, &error);
        QCOMPARE(ok, !scheme.isNull());
        if (!ok) {
            // The refusal column holds only a piece of the message, so the full text is printed on
            // failure.
            QVERIFY2(error.contains(refusal), qPrintable(error));
            // A refused text must leave the previous link in the record.
            QCOMPARE(s.ENLINK, before.ENLINK);
            QCOMPARE(s.STRNETHOST, before.STRNETHOST);
            return;
        }
        QCOMPARE(schemeOf(s), scheme);
        QCOMPARE(
            transportOf(s).fields.device ? s.STRCOMPORT : s.STRNETHOST + u':' + QString::number(s.SLNETPORT),
            where);
        // The link as the user names it reads back as given.
        QCOMPARE(describeLink(s), text);
    }

    // The choice as config.ini stores it: the values of the table, and values that name no
    // transport as the settings' defaults take them.
    void storedChoice_data() {
        QTest::addColumn<QByteArray>("entries");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("no network keys") << QByteArray("[COMMUNICATION]\nBaudRate=3\n") << "";
        QTest::newRow("modbus tcp") << QByteArray("[NETWORK]\nLink=1\nProtocol=0\n") << "tcp";
        QTest::newRow("rtu over tcp") << QByteArray("[NETWORK]\nLink=1\nProtocol=1\n") << "rtu-tcp";
        QTest::newRow("rtu over udp") << QByteArray("[NETWORK]\nLink=1\nProtocol=2\n") << "rtu-udp";
        // Each value falls back by itself: protocol 3 becomes 0 and the link stays 1, which gives
        // Modbus TCP. In the next row link 2 becomes 0, so the serial port is chosen whatever the
        // protocol says.
        QTest::newRow("unknown protocol") << QByteArray("[NETWORK]\nLink=1\nProtocol=3\n") << "tcp";
        QTest::newRow("unknown link") << QByteArray("[NETWORK]\nLink=2\nProtocol=2\n") << "";
        QTest::newRow("serial keeps the protocol") << QByteArray("[NETWORK]\nLink=0\nProtocol=2\n") << "";
    }
    void storedChoice() {
        QFETCH(QByteArray, entries);
        QFETCH(QString, scheme);
        const QString path = dir_.filePath(QStringLiteral("config.ini"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(entries);
        // Writes are buffered, and loadSettings opens the path on its own, so the file must be
        // closed first or the entries may not be on disk yet.
        f.close();
        const TStSwPr s = loadSettings(path, QString());
        QCOMPARE(schemeOf(s), scheme);
    }

    // The status bar: a device with its line settings, a network link by its address alone.
    void statusText_data() {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("text");
        // Only the device is given, so 9600 8N2 comes from the defaults of a fresh record: 8 data
        // bits, no parity, 2 stop bits.
        QTest::newRow("serial") << "/dev/ttyUSB0"
                                << "/dev/ttyUSB0 9600 8N2";
        QTest::newRow("tcp") << "tcp://127.0.0.1:5020"
                             << "tcp://127.0.0.1:5020";
        QTest::newRow("rtu-udp") << "rtu-udp://127.0.0.1:4001"
                                 << "rtu-udp://127.0.0.1:4001";
    }
    void statusText() {
        QFETCH(QString, link);
        QFETCH(QString, text);
        TStSwPr s;
        // The error argument is optional and left out here.
        QVERIFY(::parseLinkUrl(link, s));
        QCOMPARE(linkStatusText(s), text);
    }

    // The forms a usage text lists, in the table's order.
    void urlForms() {
        // The serial port has no URL form, so the four transports give three entries. The
        // parentheses around the list keep the macro from splitting it at its commas.
        QCOMPARE(linkUrlForms(), (QStringList{QStringLiteral("tcp://HOST:PORT (Modbus TCP)"),
                                              QStringLiteral("rtu-tcp://HOST:PORT (RTU over TCP)"),
                                              QStringLiteral("rtu-udp://HOST:PORT (RTU over UDP)")}));
    }
};

QTEST_GUILESS_MAIN(TestTransports)
#include "tst_transports.moc"
