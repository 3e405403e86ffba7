// The drive link against a simulated drive that answers busy (exception 05 or 06) while it stores a
// value, and against a drive that answers only its own station: busy answers are asked again with
// growing pauses until the busy limit, identification, read-all and write address the station of
// the settings, and a drive that does not answer station 255 is not identified.
#include <QtTest>

#include "link/modbus.h"
#include "link/registers.h"
#include "params/drivelink.h"
#include "sim/drivesim.h"
#include "simtable.h"
#include "tests/common/quicktiming.h"

Q_DECLARE_METATYPE(std::vector<int>)

using simtable::kReadAllMs;
using simtable::kWaitMs;

namespace {

// A drive link on the tests' short pacing pointed at the built-in simulated drive (115200 8N1,
// answers unpaced).
struct BusyBench {
    explicit BusyBench(DriveLinkTiming timing = quick::kDrive) : link(timing) {}

    sim::DriveSim sim;
    DriveLink link;
    TStSwPr settings;

    bool start() {
        link.setFast(true);
        return simtable::startSim(sim, settings);
    }
    // Connects and waits for identification; the failure's message in *failed when it fails.
    bool connectDrive(QString *failed = nullptr) {
        QSignalSpy ok(&link, &DriveLink::identified);
        QSignalSpy bad(&link, &DriveLink::identifyFailed);
        if (!link.connectDrive(settings).ok()) return false;
        if (!QTest::qWaitFor([&] { return !ok.isEmpty() || !bad.isEmpty(); }, kWaitMs)) return false;
        if (failed && !bad.isEmpty()) *failed = bad.at(0).at(1).toString();
        return !ok.isEmpty();
    }
    // Runs the started read or write to its end: its failure and message.
    std::pair<DriveLink::Failure, QString> finish(QSignalSpy &done) {
        if (!done.wait(kReadAllMs)) return {DriveLink::Failure::NoAnswer, QStringLiteral("did not finish")};
        return {done.at(0).at(0).value<DriveLink::Failure>(), done.at(0).at(1).toString()};
    }
};

// The built-in drive's table with its first `count` writable rows ticked, each given a value the
// drive does not hold yet; the rows' addresses and raw values in *want.
ParaTable tickedWritable(int count, std::map<UWORD, UWORD> *want) {
    ParaTable t = simtable::builtInTable();
    const auto &params = simtable::builtInSet().params();
    for (int i = 0; i < t.rowCount() && int(want->size()) < count; ++i) {
        ParaRecord &r = t.ParaArray[size_t(i)];
        const sim::Param &p = params[size_t(i)];
        if (r.PR_ATT != kWritable || p.min == p.max) continue;
        const UWORD raw = p.value == p.min ? UWORD(p.value + 1) : p.min;
        r.PR_CHK = kChecked;
        r.PR_DATA = NumbToStr(raw, p.attr);
        (*want)[p.address()] = raw;
    }
    return t;
}

}  // namespace

class TestDriveBusy : public QObject {
    Q_OBJECT
  private slots:
    void busyAnswersAskedAgain_data();
    void busyAnswersAskedAgain();
    void writeThroughBusyWindow();
    void busyPastTheLimitFails();
    void cancelWhileBusy();
    void ownStation_data();
    void ownStation();
};

void TestDriveBusy::busyAnswersAskedAgain_data() {
    QTest::addColumn<int>("request");  // the first request answered busy (1: identification's first)
    QTest::addColumn<int>("times");
    QTest::addColumn<int>("code");
    QTest::newRow("06 during identification") << 1 << 3 << 6;
    QTest::newRow("05 during identification") << 2 << 1 << 5;
    QTest::newRow("06 in the middle of read-all") << 40 << 4 << 6;
    QTest::newRow("05 in the middle of read-all") << 40 << 2 << 5;
}

void TestDriveBusy::busyAnswersAskedAgain() {
    QFETCH(int, request);
    QFETCH(int, times);
    QFETCH(int, code);
    BusyBench b;
    QVERIFY(b.start());
    for (int i = 0; i < times; ++i) b.sim.setFaultOnRequest(request + i, sim::Fault::Exception, quint8(code));
    QSignalSpy busy(&b.link, &DriveLink::busyRetry);
    QVERIFY(b.connectDrive());
    std::optional<ParaTable> table;
    QObject::connect(&b.link, &DriveLink::readDone, &b.link, [&](const ParaTable &t) { table = t; });
    QSignalSpy done(&b.link, &DriveLink::finished);
    QVERIFY(b.link.readAll());
    const auto [failure, message] = b.finish(done);
    QVERIFY2(failure == DriveLink::Failure::None, qPrintable(message));
    QVERIFY(table);
    QCOMPARE(table->ParaArray, simtable::builtInTable().ParaArray);
    // Each busy answer asked again once, after a pause that doubles from the first.
    QCOMPARE(busy.size(), times);
    for (int i = 0; i < times; ++i) {
        QCOMPARE(busy.at(i).at(0).toInt(), code);
        QCOMPARE(busy.at(i).at(1).toInt(), int(quick::kDrive.busyFirstPause.count()) << i);
    }
    // Identification names no parameter; read-all names the one it was at.
    QCOMPARE(busy.at(0).at(2).toString().isEmpty(), request <= 2);
}

// The drive stays busy for 300 ms after each write it takes: every row is written all the same,
// each after being asked again.
void TestDriveBusy::writeThroughBusyWindow() {
    BusyBench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    b.sim.setBusyAfterWrite(300);
    std::map<UWORD, UWORD> want;
    const ParaTable t = tickedWritable(3, &want);
    QSignalSpy busy(&b.link, &DriveLink::busyRetry);
    QSignalSpy done(&b.link, &DriveLink::finished);
    QVERIFY(b.link.writeTable(t));
    const auto [failure, message] = b.finish(done);
    QVERIFY2(failure == DriveLink::Failure::None, qPrintable(message));
    QCOMPARE(done.at(0).at(2).toInt(), 3);
    for (const auto &[address, raw] : want) QCOMPARE(b.sim.reg(address), raw);
    QVERIFY(busy.size() >= 2);  // the second and third rows each met the window of the one before
    QCOMPARE(b.link.writeReport().notSent, 0);
}

// A drive that is still busy when the limit has passed fails as any exception does, after pauses
// that grow and stay within the limit.
void TestDriveBusy::busyPastTheLimitFails() {
    DriveLinkTiming timing = quick::kDrive;
    timing.busyFirstPause = std::chrono::milliseconds(10);
    timing.busyLimit = std::chrono::milliseconds(150);
    BusyBench b(timing);
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    b.sim.setFault(sim::Fault::Exception, -1, 6);
    QSignalSpy busy(&b.link, &DriveLink::busyRetry);
    QSignalSpy done(&b.link, &DriveLink::finished);
    QVERIFY(b.link.readAll());
    const auto [failure, message] = b.finish(done);
    QCOMPARE(failure, DriveLink::Failure::Exception);
    QVERIFY2(message.contains(exceptionText(6)) && message.contains(QStringLiteral("00-00")),
             qPrintable(message));
    QVERIFY(busy.size() >= 2);
    int sum = 0;
    for (int i = 0; i < busy.size(); ++i) {
        const int pause = busy.at(i).at(1).toInt();
        QVERIFY(pause >= 1);
        if (i + 1 < busy.size()) QCOMPARE(pause, 10 << i);  // only the last may be cut to what is left
        sum += pause;
    }
    QVERIFY2(sum <= timing.busyLimit.count(), qPrintable(QString::number(sum)));
}

void TestDriveBusy::cancelWhileBusy() {
    BusyBench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    b.sim.setFault(sim::Fault::Exception, -1, 6);
    QObject::connect(&b.link, &DriveLink::busyRetry, &b.link, [&] { b.link.cancel(); });
    std::map<UWORD, UWORD> want;
    const ParaTable t = tickedWritable(2, &want);
    QSignalSpy done(&b.link, &DriveLink::finished);
    QVERIFY(b.link.writeTable(t));
    const auto [failure, message] = b.finish(done);
    QCOMPARE(failure, DriveLink::Failure::Cancelled);
    // The busy answer said the drive took nothing: no row may have been written.
    QVERIFY(b.link.writeReport().uncertain.isEmpty());
    QCOMPARE(b.link.writeReport().notSent, 2);
    QVERIFY(!b.link.busy());
}

void TestDriveBusy::ownStation_data() {
    QTest::addColumn<std::vector<int>>("stations");  // the stations the drive answers
    QTest::addColumn<int>("station");                // the setting
    QTest::addColumn<bool>("identified");
    QTest::newRow("station 1 addressed as 1") << std::vector<int>{1} << 1 << true;
    QTest::newRow("station 247 addressed as 247") << std::vector<int>{247} << 247 << true;
    QTest::newRow("station 1 addressed as 255") << std::vector<int>{1} << 255 << false;
    QTest::newRow("station 5 addressed as 1") << std::vector<int>{5} << 1 << false;
}

void TestDriveBusy::ownStation() {
    QFETCH(std::vector<int>, stations);
    QFETCH(int, station);
    QFETCH(bool, identified);
    BusyBench b;
    QVERIFY(b.start());
    b.sim.setStations(stations);
    b.settings.SLPARASTATION = station;
    QString failed;
    QCOMPARE(b.connectDrive(&failed), identified);
    if (!identified) {
        QVERIFY2(failed.contains(QStringLiteral("No answer from the drive during identification")),
                 qPrintable(failed));
        return;
    }
    QCOMPARE(b.link.station(), UBYTE(station));
    QSignalSpy read(&b.link, &DriveLink::finished);
    QVERIFY(b.link.readAll());
    const auto [readFailure, readMessage] = b.finish(read);
    QVERIFY2(readFailure == DriveLink::Failure::None, qPrintable(readMessage));
    std::map<UWORD, UWORD> want;
    const ParaTable t = tickedWritable(2, &want);
    QSignalSpy written(&b.link, &DriveLink::finished);
    QVERIFY(b.link.writeTable(t));
    const auto [writeFailure, writeMessage] = b.finish(written);
    QVERIFY2(writeFailure == DriveLink::Failure::None, qPrintable(writeMessage));
    for (const auto &[address, raw] : want) QCOMPARE(b.sim.reg(address), raw);
}

QTEST_GUILESS_MAIN(TestDriveBusy)
#include "tst_drivebusy.moc"
