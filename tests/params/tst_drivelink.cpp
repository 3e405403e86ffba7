// The drive link against the simulator on a pseudo-terminal: identification, read-all, faults in
// the middle of a read, cancel, writes and the value conversion.
#include <QtTest>

#include "core/registers.h"
#include "params/drivelink.h"
#include "sim/drivesim.h"
#include "simtable.h"

Q_DECLARE_METATYPE(sim::Fault)

namespace {

using simtable::kReadAllMs;
using simtable::kWaitMs;

const sim::ParamSet &simSet() {
    return simtable::builtInSet();
}

// A simulator, and a drive link pointed at it (115200 8N1, answers unpaced).
struct Bench {
    sim::DriveSim sim;
    DriveLink link;
    TStSwPr settings;

    bool start() {
        QString error;
        if (!sim.start(&error)) {
            qWarning() << error;
            return false;
        }
        settings.STRCOMPORT = sim.slavePath();
        settings.ENBAUDRATE = BDRT_115200;
        settings.ENSTOPBITS = 0;
        link.setFast(true);
        return true;
    }
    bool connectDrive() {
        QSignalSpy ok(&link, &DriveLink::identified);
        if (!link.connectDrive(settings).ok()) return false;
        return ok.wait(kWaitMs);
    }
    // Read-all; the table handed over, or nullopt with the failure in `failure`.
    std::optional<ParaTable> readAll(DriveLink::Failure *failure = nullptr, QString *message = nullptr) {
        std::optional<ParaTable> table;
        auto c = QObject::connect(&link, &DriveLink::readDone, [&](const ParaTable &t) { table = t; });
        QSignalSpy done(&link, &DriveLink::finished);
        if (!link.readAll() || !done.wait(kReadAllMs)) return std::nullopt;
        QObject::disconnect(c);
        if (failure) *failure = done.at(0).at(0).value<DriveLink::Failure>();
        if (message) *message = done.at(0).at(1).toString();
        return table;
    }
};

ParaTable expectedTable() {
    return simtable::builtInTable();
}

}  // namespace

class TestDriveLink : public QObject {
    Q_OBJECT
  private slots:
    void rawFromText_data();
    void rawFromText();
    void decodeDriveText_data();
    void decodeDriveText();
    void ratedCurrentText();
    void identifies();
    void groupCountLimits_data();
    void groupCountLimits();
    void readAllEqualsSimulatorSet();
    void faultInTheMiddle_data();
    void faultInTheMiddle();
    void cancelRead();
    void reconnectToDifferentDrive();
    void writeTickedRows();
    void writeRefusesValue();
    void cancelWrite();
    void portThatCannotOpen();
};

void TestDriveLink::rawFromText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<int>("raw");  // -1: refused
    QTest::newRow("12.34/2") << "12.34" << 2 << 0x04D2;
    QTest::newRow("-1.5/1") << "-1.5" << 1 << 0xFFF1;
    QTest::newRow("123/1 scaled") << "123" << 1 << 1230;
    QTest::newRow("50/2 scaled") << "50" << 2 << 5000;
    QTest::newRow("1.2/2 padded") << "1.2" << 2 << 120;
    QTest::newRow("-0.5/1") << "-0.5" << 1 << 0xFFFB;
    QTest::newRow("65535/0") << "65535" << 0 << 65535;
    QTest::newRow("-32768/0") << "-32768" << 0 << 0x8000;
    QTest::newRow("1.234/2 too many decimals") << "1.234" << 2 << -1;
    QTest::newRow("1.5/0") << "1.5" << 0 << -1;
    QTest::newRow("65536/0 too big") << "65536" << 0 << -1;
    QTest::newRow("-32769/0 too small") << "-32769" << 0 << -1;
    QTest::newRow("text") << "abc" << 0 << -1;
    QTest::newRow("empty") << "" << 0 << -1;
    QTest::newRow("lone point") << "." << 1 << -1;
    QTest::newRow("two points") << "1.2.3" << 2 << -1;
}

void TestDriveLink::rawFromText() {
    QFETCH(QString, text);
    QFETCH(int, decimals);
    QFETCH(int, raw);
    const auto got = ::rawFromText(text, decimals);
    if (raw < 0)
        QVERIFY(!got);
    else
        QCOMPARE(got.value_or(0xDEAD), UWORD(raw));
}

void TestDriveLink::decodeDriveText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("zeros inside") << QByteArray("Ab\0\0cd\0e", 8) << "Abcde";
    QTest::newRow("all zero") << QByteArray(8, '\0') << "";
    QTest::newRow("gbk") << QByteArray("\xD4\xCB\0\xD0\xD0", 5) << QStringLiteral("运行");
}

void TestDriveLink::decodeDriveText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(::decodeDriveText(reinterpret_cast<const UBYTE *>(bytes.constData()), int(bytes.size())), text);
}

void TestDriveLink::ratedCurrentText() {
    ParaTable t;
    t.ParaArray.resize(8);
    t.ParaArray[1].PR_DATA = QStringLiteral("7.5");
    QCOMPARE(composeDriveInfo(t, 0x11, 11, 0, 0).RTCUR, QStringLiteral("7.5A"));
}

void TestDriveLink::identifies() {
    Bench b;
    QVERIFY(b.start());
    b.sim.setReg(reg::BUILD_WORD1, 0x00AB);
    b.sim.setReg(reg::BUILD_WORD2, 0x1200);
    QVERIFY(b.connectDrive());
    const DriveIdentity &id = b.link.identity();
    QCOMPARE(int(id.GpsNum), simSet().groupCount());
    for (int g = 0; g < id.GpsNum; ++g) QCOMPARE(int(id.FuncNum[size_t(g)]), simSet().highestIndex(g));
    QCOMPARE(id.paraNum(), simSet().size());
    QCOMPARE(id.SubVer1, UWORD(0x00AB));
    QCOMPARE(id.SubVer2, UWORD(0x1200));
    QVERIFY(b.link.connected());
}

void TestDriveLink::groupCountLimits_data() {
    QTest::addColumn<int>("groups");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("0 groups") << 0 << true;
    QTest::newRow("22 groups") << 22 << false;
}

void TestDriveLink::groupCountLimits() {
    QFETCH(int, groups);
    QFETCH(bool, accepted);
    Bench b;
    QVERIFY(b.start());
    b.sim.setReg(reg::GROUP_COUNT, UWORD(groups));
    QSignalSpy failed(&b.link, &DriveLink::identifyFailed);
    QSignalSpy ok(&b.link, &DriveLink::identified);
    QVERIFY(b.link.connectDrive(b.settings).ok());
    QTRY_COMPARE_WITH_TIMEOUT(ok.size() + failed.size(), 1, kWaitMs);
    QCOMPARE(ok.size() == 1, accepted);
    if (!accepted) {
        QCOMPARE(failed.at(0).at(0).value<DriveLink::Failure>(), DriveLink::Failure::Limit);
        QVERIFY(failed.at(0).at(1).toString().contains(QString::number(groups)));
        QVERIFY(!b.link.isOpen());
        return;
    }
    QCOMPARE(b.link.identity().paraNum(), 0);
    DriveLink::Failure f{};
    const auto table = b.readAll(&f);
    QCOMPARE(f, DriveLink::Failure::None);
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 0);
}

void TestDriveLink::readAllEqualsSimulatorSet() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    QSignalSpy progress(&b.link, &DriveLink::progress);
    const auto table = b.readAll();
    QVERIFY(table);
    const ParaTable want = expectedTable();
    QCOMPARE(table->rowCount(), want.rowCount());
    for (int i = 0; i < want.rowCount(); ++i)
        QCOMPARE(table->ParaArray[size_t(i)], want.ParaArray[size_t(i)]);
    QCOMPARE(table->GpsNum, want.GpsNum);
    QCOMPARE(table->FuncNum, want.FuncNum);
    QCOMPARE(table->GpDespRowIdx, want.GpDespRowIdx);
    QCOMPARE(table->DrInfo, want.DrInfo);
    QCOMPARE(progress.size(), want.rowCount());
    QCOMPARE(progress.last().at(0).toInt(), want.rowCount());
}

void TestDriveLink::faultInTheMiddle_data() {
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<DriveLink::Failure>("failure");
    QTest::addColumn<QString>("words");
    QTest::newRow("bad crc once, retried") << sim::Fault::BadCrc << 1 << DriveLink::Failure::None << "";
    QTest::newRow("garbage twice, retried") << sim::Fault::Garbage << 2 << DriveLink::Failure::None << "";
    QTest::newRow("bad crc three times")
        << sim::Fault::BadCrc << 3 << DriveLink::Failure::Corrupted << "corrupted";
    QTest::newRow("exception") << sim::Fault::Exception << 1 << DriveLink::Failure::Exception << "code 2";
    QTest::newRow("no answer") << sim::Fault::NoAnswer << 1 << DriveLink::Failure::NoAnswer << "No answer";
}

void TestDriveLink::faultInTheMiddle() {
    QFETCH(sim::Fault, fault);
    QFETCH(int, count);
    QFETCH(DriveLink::Failure, failure);
    QFETCH(QString, words);
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    b.sim.setFaultAt(reg::address(5, 3), fault, count, 2);
    DriveLink::Failure got{};
    QString message;
    const auto table = b.readAll(&got, &message);
    QCOMPARE(got, failure);
    if (failure == DriveLink::Failure::None) {
        QVERIFY(table);
        QCOMPARE(table->ParaArray, expectedTable().ParaArray);
        return;
    }
    QVERIFY(!table);  // nothing half-filled is handed over
    QVERIFY2(message.contains(words), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("05-03")), qPrintable(message));
    QVERIFY2(
        message.contains(QStringLiteral("%1 of %2").arg(expectedTable().rowOf(5, 3)).arg(simSet().size())),
        qPrintable(message));
}

void TestDriveLink::cancelRead() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    QObject::connect(&b.link, &DriveLink::progress, &b.link, [&](int done) {
        if (done == 10) b.link.cancel();
    });
    DriveLink::Failure f{};
    const auto table = b.readAll(&f);
    QCOMPARE(f, DriveLink::Failure::Cancelled);
    QVERIFY(!table);
    QVERIFY(!b.link.busy());
}

void TestDriveLink::reconnectToDifferentDrive() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    const auto table = b.readAll();
    QVERIFY(table);
    QVERIFY(b.link.identity().matches(*table));
    // Same drive again: the counts are queried again from group 0 and still match.
    const quint64 before = b.sim.requestsServed();
    QVERIFY(b.connectDrive());
    QCOMPARE(b.sim.requestsServed() - before, quint64(2 + simSet().groupCount() + 1));
    QVERIFY(b.link.identity().matches(*table));
    // Another model: the table no longer belongs to the connected drive.
    b.sim.setReg(reg::DRIVE_TYPE, UWORD((table->DriveType << 8) | UBYTE(table->DriveModel + 2)));
    QVERIFY(b.connectDrive());
    QVERIFY(!b.link.identity().matches(*table));
}

void TestDriveLink::writeTickedRows() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    b.link.setFast(false);  // writes keep the 60 ms pace either way
    ParaTable t = expectedTable();
    // A ticked read-only row is skipped, a writable one sent, an unticked one not.
    const int readOnly = t.rowOf(0, 0);
    QCOMPARE(t.ParaArray[size_t(readOnly)].PR_ATT, kReadOnly);
    int writable = -1;
    for (int i = 0; i < t.rowCount() && writable < 0; ++i)
        if (t.ParaArray[size_t(i)].PR_ATT == kWritable &&
            t.ParaArray[size_t(i)].PR_DOT == QStringLiteral("1"))
            writable = i;
    QVERIFY(writable > 0);
    const sim::Param &p = simSet().params()[size_t(writable)];
    const UWORD newRaw = p.min == p.value ? UWORD(p.value + 1) : p.min;
    t.ParaArray[size_t(readOnly)].PR_CHK = kChecked;
    t.ParaArray[size_t(writable)].PR_CHK = kChecked;
    t.ParaArray[size_t(writable)].PR_DATA = NumbToStr(newRaw, p.attr);
    // The last row, ticked, finishes the walk right after its answer.
    const int last = t.rowCount() - 1;
    const bool lastWritable = t.ParaArray[size_t(last)].PR_ATT == kWritable;
    if (lastWritable) t.ParaArray[size_t(last)].PR_CHK = kChecked;
    QCOMPARE(DriveLink::writeCount(t), lastWritable ? 2 : 1);

    QSignalSpy progress(&b.link, &DriveLink::progress);
    QSignalSpy done(&b.link, &DriveLink::finished);
    const quint64 before = b.sim.requestsServed();
    QVERIFY(b.link.writeTable(t));
    QVERIFY(done.wait(kWaitMs));
    QCOMPARE(done.at(0).at(0).value<DriveLink::Failure>(), DriveLink::Failure::None);
    QCOMPARE(done.at(0).at(2).toInt(), DriveLink::writeCount(t));
    QCOMPARE(b.sim.requestsServed() - before, quint64(DriveLink::writeCount(t)));
    QCOMPARE(b.sim.reg(p.address()), newRaw);
    QCOMPARE(progress.at(0).at(2).toString(), t.ParaArray[size_t(writable)].PR_NO);

    // A read-all afterwards shows the new value.
    b.link.setFast(true);
    const auto again = b.readAll();
    QVERIFY(again);
    QCOMPARE(again->ParaArray[size_t(writable)].PR_DATA, t.ParaArray[size_t(writable)].PR_DATA);
}

void TestDriveLink::writeRefusesValue() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    ParaTable t = expectedTable();
    int row = -1;
    for (int i = 0; i < t.rowCount() && row < 0; ++i)
        if (t.ParaArray[size_t(i)].PR_ATT == kWritable &&
            t.ParaArray[size_t(i)].PR_DOT == QStringLiteral("2"))
            row = i;
    QVERIFY(row >= 0);
    t.ParaArray[size_t(row)].PR_CHK = kChecked;
    t.ParaArray[size_t(row)].PR_DATA = QStringLiteral("1.234");
    const quint64 before = b.sim.requestsServed();
    QSignalSpy done(&b.link, &DriveLink::finished);
    QVERIFY(b.link.writeTable(t));
    QVERIFY(done.wait(kWaitMs));
    QCOMPARE(done.at(0).at(0).value<DriveLink::Failure>(), DriveLink::Failure::Refused);
    QVERIFY(done.at(0).at(1).toString().contains(t.ParaArray[size_t(row)].PR_NO));
    QCOMPARE(b.sim.requestsServed(), before);
}

void TestDriveLink::cancelWrite() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    ParaTable t = expectedTable();
    for (ParaRecord &r : t.ParaArray) r.PR_CHK = kChecked;  // values as the drive holds them
    QObject::connect(&b.link, &DriveLink::progress, &b.link, [&](int n) {
        if (n == 3) b.link.cancel();
    });
    QSignalSpy done(&b.link, &DriveLink::finished);
    QVERIFY(b.link.writeTable(t));
    QVERIFY(done.wait(kWaitMs));
    QCOMPARE(done.at(0).at(0).value<DriveLink::Failure>(), DriveLink::Failure::Cancelled);
    QCOMPARE(done.at(0).at(2).toInt(), 3);
}

void TestDriveLink::portThatCannotOpen() {
    DriveLink link;
    TStSwPr s;
    s.STRCOMPORT = QStringLiteral("/dev/velmora-no-such-port");
    QSignalSpy ok(&link, &DriveLink::identified);
    QVERIFY(!link.connectDrive(s).ok());
    QVERIFY(!link.isOpen());
    QVERIFY(!link.connected());
    QVERIFY(!link.readAll());
}

QTEST_GUILESS_MAIN(TestDriveLink)
#include "tst_drivelink.moc"
