// The drive link against the simulator on a pseudo-terminal: identification, read-all, faults in
// the middle of a read, cancel, writes and the description bytes. Drives of unusual shapes are
// served from small tables (simtable::smallTable) or from the example parameter file.
#include <QtTest>

#include "link/modbus.h"
#include "link/portlock.h"
#include "link/registers.h"
#include "params/drivelink.h"
#include "params/drivetable.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "sim/drivesim.h"
#include "simtable.h"
#include "tests/common/quicktiming.h"

// Connects a real drive link to a simulated drive over its pseudo-terminal and compares what
// arrives with tables worked out from the same parameters without the link. A typical test builds
// a Bench, calls start() and then connectDrive(), sets up a fault or a changed register, and runs
// a read-all or a write. Results come as signals, so spies are created before the call that sets
// the link going and the waits run the event loop. Where it matters that nothing was repeated or
// sent in excess, the tests compare the simulator's count of served requests before and after.
// Benches are locals, so no simulator or link passes from one test to the next.
Q_DECLARE_METATYPE(sim::Fault)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

using simtable::kReadAllMs;
using simtable::kWaitMs;

// Parameter i of this set is row i of expectedTable(), because that table is filled by walking
// params() in order. The write test relies on this when it takes one index for both.
const sim::ParamSet &simSet() {
    return simtable::builtInSet();
}

// The source directory is joined in at compile time, so the tests find these files whatever
// directory they are started from.
const QString kExample = QStringLiteral(VELMORA_SOURCE_DIR "/examples/drive_params.xml");
const QString kTemplate = QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");

// Goes through qFatal because QVERIFY returns without a value and can't be used in a function that
// has to return a set. A table that makes no set therefore ends the whole test program.
sim::ParamSet setOf(const ParaTable &table) {
    QString error;
    const auto set = sim::ParamSet::fromTable(table, &error);
    if (!set) qFatal("%s", qPrintable(error));
    return *set;
}

// A simulator (the built-in set, a table's or a file's), and a drive link pointed at it (115200 8N1,
// answers unpaced), paced by `timing` (the short pauses unless a test checks the program's own).
struct Bench {
    explicit Bench(DriveLinkTiming timing = quick::kDrive) : link(timing) {}
    explicit Bench(const ParaTable &table, DriveLinkTiming timing = quick::kDrive)
        : sim(setOf(table)), link(timing) {}
    // Takes the path of a parameter file, which the simulator loads itself; no table is built here
    // first.
    explicit Bench(const QString &paramsFile) : sim(paramsFile), link(quick::kDrive) {}

    // Declared before the link, so the link is destroyed first and the simulated drive outlives
    // the connection to it.
    sim::DriveSim sim;
    DriveLink link;
    // Filled by start() with the simulator's port and line settings, so it is of use to
    // connectDrive() only after that.
    TStSwPr settings;

    // Leaves the link in fast mode. Tests that need the normal pace call setFast(false) after
    // this, since an earlier call would be overwritten.
    bool start() {
        link.setFast(true);
        return simtable::startSim(sim, settings);
    }
    // Waits for the success signal alone: a port that can't be opened returns false at once, but a
    // failed identification shows only when kWaitMs has run out. Tests that expect a failure watch
    // identifyFailed themselves.
    bool connectDrive() {
        QSignalSpy ok(&link, &DriveLink::identified);
        if (!link.connectDrive(settings).ok()) return false;
        return ok.wait(kWaitMs);
    }
    // Read-all; the table handed over, or nullopt with the failure in `failure`.
    std::optional<ParaTable> readAll(DriveLink::Failure *failure = nullptr, QString *message = nullptr) {
        // Stays empty unless readDone comes, which is how the caller tells a failed or cancelled
        // read from a read of zero rows.
        std::optional<ParaTable> table;
        auto c = QObject::connect(&link, &DriveLink::readDone, [&](const ParaTable &t) { table = t; });
        QSignalSpy done(&link, &DriveLink::finished);
        // A refused start gives no finished signal to wait for, so it has to be caught here and
        // not by the time-out below.
        if (!link.readAll()) {
            qWarning("read-all refused: link busy or not connected");
            return std::nullopt;
        }
        if (!done.wait(kReadAllMs)) {
            qWarning("read-all did not finish");
            return std::nullopt;
        }
        QObject::disconnect(c);
        // The arguments of finished are the failure, its message and, for a write, the number of
        // rows written.
        if (failure) *failure = done.at(0).at(0).value<DriveLink::Failure>();
        if (message) *message = done.at(0).at(1).toString();
        // A failed read says why, so that a run that fails where it should not explains itself.
        if (!table) qWarning("read-all failed: %s", qPrintable(done.at(0).at(1).toString()));
        return table;
    }
};

// Built straight from the set with descriptorRecord, so equality with a read shows that the words
// and texts came over the wire whole and in order. The decoded forms themselves are checked
// against literals in descriptorForms().
ParaTable expectedTable() {
    return simtable::builtInTable();
}

// What the Drive table and the grid make of a read: rows, layout and identification.
void compareTables(const ParaTable &got, const ParaTable &want) {
    // Has to come before the loop, which indexes both tables by the wanted count and would run
    // past the end of a shorter one. A failed QCOMPARE leaves only this helper; the calling test
    // is marked failed but goes on.
    QCOMPARE(got.rowCount(), want.rowCount());
    for (int i = 0; i < want.rowCount(); ++i) QCOMPARE(got.ParaArray[size_t(i)], want.ParaArray[size_t(i)]);
    QCOMPARE(got.GpsNum, want.GpsNum);
    QCOMPARE(got.FuncNum, want.FuncNum);
    QCOMPARE(got.GpDespRowIdx, want.GpDespRowIdx);
    QCOMPARE(got.DrInfo, want.DrInfo);
}

// Raw register words of a table, by address, as the simulator should hold them.
std::map<UWORD, UWORD> rawWords(const ParaTable &t) {
    std::map<UWORD, UWORD> out;
    // Converts the table's texts back to raw words, for example "2.5" with one decimal to 25. The
    // named set stays alive while its parameters are walked.
    const sim::ParamSet set = setOf(t);
    for (const sim::Param &p : set.params()) out[p.address()] = p.value;
    return out;
}

}  // namespace

// Qt Test runs the private slots in the order declared. A slot whose name ends in _data is not a
// test but supplies the rows for the one named without it.
class TestDriveLink : public QObject {
    Q_OBJECT
  private slots:
    void decodeDriveText_data();
    void decodeDriveText();
    void ratedCurrentText();
    void identifies();
    void groupCountLimits_data();
    void groupCountLimits();
    void readAllEqualsSimulatorSet();
    void exampleFileServedReadAndSaved();
    void shapes_data();
    void shapes();
    void descriptorForms_data();
    void descriptorForms();
    void identificationTexts_data();
    void identificationTexts();
    void answerShapes_data();
    void answerShapes();
    void normalReadKeepsItsPauses();
    void faultInTheMiddle_data();
    void faultInTheMiddle();
    void cancelRead();
    void reconnectToDifferentDrive();
    void writeTickedRows();
    void writeRefusesValue();
    void writeCases_data();
    void writeCases();
    void cancelWrite();
    void portThatCannotOpen();
    void portAnotherProgramHolds();
};

void TestDriveLink::decodeDriveText_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    // The length is given because the literal holds zero bytes, which would otherwise end it:
    // eight bytes go in, the three zeros drop out and five characters remain.
    QTest::newRow("zeros inside") << QByteArray("Ab\0\0cd\0e", 8) << "Abcde";
    QTest::newRow("all zero") << QByteArray(8, '\0') << "";
    // The zero between the two-byte characters takes no part: D4 CB gives the first character and
    // D0 D0 the second.
    QTest::newRow("gbk") << QByteArray("\xD4\xCB\0\xD0\xD0", 5) << QStringLiteral("运行");
}

void TestDriveLink::decodeDriveText() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    // The leading :: selects the free function; without it the name would mean this test slot.
    QCOMPARE(::decodeDriveText(reinterpret_cast<const UBYTE *>(bytes.constData()), int(bytes.size())), text);
}

void TestDriveLink::ratedCurrentText() {
    ParaTable t;
    // Eight rows because the identification texts draw on the table itself: row 1 gives the rated
    // current and row 7 the version.
    t.ParaArray.resize(8);
    t.ParaArray[1].PR_DATA = QStringLiteral("7.5");
    QCOMPARE(composeDriveInfo(t, 0x11, 11, 0, 0).RTCUR, QStringLiteral("7.5A"));
}

void TestDriveLink::identifies() {
    Bench b;
    QVERIFY(b.start());
    // Set before connecting, since identification reads these words once. One value has a zero
    // high byte and the other a zero low byte, so swapped bytes or swapped words would show.
    b.sim.setReg(reg::BUILD_WORD1, 0x00AB);
    b.sim.setReg(reg::BUILD_WORD2, 0x1200);
    QVERIFY(b.connectDrive());
    const DriveIdentity &id = b.link.identity();
    QCOMPARE(int(id.GpsNum), simSet().groupCount());
    // FuncNum holds a group's highest index, not its size: a group of three parameters has 2 here,
    // and paraNum() has to add the one back for each group.
    for (int g = 0; g < id.GpsNum; ++g) QCOMPARE(int(id.FuncNum[size_t(g)]), simSet().highestIndex(g));
    QCOMPARE(id.paraNum(), simSet().size());
    QCOMPARE(id.SubVer1, UWORD(0x00AB));
    QCOMPARE(id.SubVer2, UWORD(0x1200));
    QVERIFY(b.link.connected());
}

void TestDriveLink::groupCountLimits_data() {
    QTest::addColumn<int>("groups");
    QTest::addColumn<bool>("accepted");
    // No groups is a valid drive with an empty table, while 22 is one more than the 21 that
    // shapes() reads successfully.
    QTest::newRow("0 groups") << 0 << true;
    QTest::newRow("22 groups") << 22 << false;
}

void TestDriveLink::groupCountLimits() {
    QFETCH(int, groups);
    QFETCH(bool, accepted);
    Bench b;
    QVERIFY(b.start());
    b.sim.setReg(reg::GROUP_COUNT, UWORD(groups));
    // Both outcomes are watched, so that a refusal ends the wait at once and a drive that gives
    // both signals, or neither, fails the count of one.
    QSignalSpy failed(&b.link, &DriveLink::identifyFailed);
    QSignalSpy ok(&b.link, &DriveLink::identified);
    QVERIFY(b.link.connectDrive(b.settings).ok());
    QTRY_COMPARE_WITH_TIMEOUT(ok.size() + failed.size(), 1, kWaitMs);
    QCOMPARE(ok.size() == 1, accepted);
    if (!accepted) {
        QCOMPARE(failed.at(0).at(0).value<DriveLink::Failure>(), DriveLink::Failure::Limit);
        QVERIFY(failed.at(0).at(1).toString().contains(QString::number(groups)));
        // A drive beyond the limit is not kept: the port is closed again, so a later read can't
        // run on a half-known layout.
        QVERIFY(!b.link.isOpen());
        return;
    }
    QCOMPARE(b.link.identity().paraNum(), 0);
    DriveLink::Failure f{};
    // With nothing to ask for, the read still has to finish and hand over a table, empty but
    // present.
    const auto table = b.readAll(&f);
    QCOMPARE(f, DriveLink::Failure::None);
    QVERIFY(table);
    QCOMPARE(table->rowCount(), 0);
}

void TestDriveLink::readAllEqualsSimulatorSet() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    // Created after connecting, so it counts the progress of the read alone: one signal for each
    // row, the last carrying the total.
    QSignalSpy progress(&b.link, &DriveLink::progress);
    const auto table = b.readAll();
    QVERIFY(table);
    const ParaTable want = expectedTable();
    compareTables(*table, want);
    QCOMPARE(progress.size(), want.rowCount());
    QCOMPARE(progress.last().at(0).toInt(), want.rowCount());
}

// The example file as the drive's set: reading it and saving the Drive table gives the same file
// contents back.
void TestDriveLink::exampleFileServedReadAndSaved() {
    Bench b(kExample);
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    auto table = b.readAll();
    QVERIFY(table);
    QTemporaryDir dir;
    // Sends the read table through the writer and reader as well. The comparison is between two
    // parsed files, so differences in XML layout don't matter.
    const ParaFileSave saved = saveParaFile(*table, dir.filePath(QStringLiteral("backup.xml")), kTemplate);
    QVERIFY2(saved.ok, qPrintable(saved.error));
    const ParaFileRead back = readParaFile(saved.path);
    const ParaFileRead example = readParaFile(kExample);
    QVERIFY2(back.status == ParaFileRead::Status::Ok, qPrintable(back.error));
    QVERIFY2(example.status == ParaFileRead::Status::Ok, qPrintable(example.error));
    compareTables(back.table, example.table);
    // compareTables() leaves the group titles out, so they are checked here.
    QCOMPARE(back.table.groupTitles, example.table.groupTitles);
}

void TestDriveLink::shapes_data() {
    QTest::addColumn<std::vector<int>>("counts");  // parameters per group
    QTest::newRow("no groups") << std::vector<int>{};
    QTest::newRow("one-parameter groups") << std::vector<int>{1, 1, 1};
    // The drive reports a group's highest index, so these counts go out as 2, 0 and 1. The 0 means
    // one parameter and must not be taken for an empty group.
    QTest::newRow("count register 0 among others") << std::vector<int>{3, 1, 2};
    // The parentheses matter: this is 21 groups of two parameters, 42 rows, whereas braces would
    // make two groups of 21 and 2.
    QTest::newRow("21 groups") << std::vector<int>(21, 2);
}

void TestDriveLink::shapes() {
    QFETCH(std::vector<int>, counts);
    // Serves as both the drive's contents and the expected result, so the read has to give back
    // what was put in.
    const ParaTable want = simtable::smallTable(counts);
    Bench b(want);
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    QCOMPARE(b.link.identity().paraNum(), want.rowCount());
    DriveLink::Failure f{};
    const auto table = b.readAll(&f);
    QCOMPARE(f, DriveLink::Failure::None);
    QVERIFY(table);
    compareTables(*table, want);
}

void TestDriveLink::descriptorForms_data() {
    QTest::addColumn<int>("attr");
    QTest::addColumn<QString>("description");  // zero characters go out as zero bytes
    QTest::addColumn<QString>("att");
    QTest::addColumn<QString>("dot");
    QTest::addColumn<QString>("att2");
    QTest::addColumn<QString>("desp");
    QTest::addColumn<bool>("hidden");
    // The attribute word breaks down as 0x0200 for two decimals and 0x0008 for read-only. In the
    // next row 0x8000 is the hidden bit, with no decimals and still writable.
    QTest::newRow("0x0208") << 0x0208 << "Rated"
                            << "Read-Only"
                            << "2"
                            << "0x0208"
                            << "Rated" << false;
    QTest::newRow("0x8000") << 0x8000 << "Secret"
                            << "Writable"
                            << "0"
                            << "0x8000"
                            << "Secret" << true;
    // QStringLiteral takes its length from the array and so keeps the zeros; a plain char literal
    // turned into a QString would stop after "Ab".
    QTest::newRow("zeros inside") << 0x0000 << QStringLiteral("Ab\0\0cd\0e") << "Writable"
                                  << "0"
                                  << "0x0000"
                                  << "Abcde" << false;
    QTest::newRow("all zero") << 0x0000 << QString(22, QChar(0)) << "Writable"
                              << "0"
                              << "0x0000"
                              << "" << false;
}

// Parameter 03-12 of a five-group drive, read over the wire.
void TestDriveLink::descriptorForms() {
    QFETCH(int, attr);
    QFETCH(QString, description);
    QFETCH(QString, att);
    QFETCH(QString, dot);
    QFETCH(QString, att2);
    QFETCH(QString, desp);
    QFETCH(bool, hidden);
    // Thirteen parameters make 03-12 the last row of group 3, table row 3 + 12 = 15. Group 4 is
    // there so that its header row can be measured: one header and 13 rows put it 14 further down,
    // or 13 with the tested row hidden.
    ParaTable served = simtable::smallTable({1, 1, 1, 13, 1});
    simtable::setRow(served, 3, 12, {7, 9, 0, UWORD(attr), 7}, description);
    Bench b(served);
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    const auto table = b.readAll();
    QVERIFY(table);
    const ParaRecord &r = table->ParaArray[size_t(table->rowOf(3, 12))];
    QCOMPARE(r.PR_NO, QStringLiteral("03-12"));
    // Group and index form the address as 3 × 256 + 12 = 780, which is 030C in hex.
    QCOMPARE(r.PR_MOD, QStringLiteral("030CH"));
    QCOMPARE(r.PR_ADDR, QStringLiteral("030C"));
    QCOMPARE(r.PR_ATT, att);
    QCOMPARE(r.PR_DOT, dot);
    QCOMPARE(r.PR_ATT2, att2);
    QCOMPARE(r.PR_DESP, desp);
    // A hidden row takes no grid row: the next group's header moves up by one.
    QCOMPARE(table->GpDespRowIdx[4] - table->GpDespRowIdx[3], hidden ? 13 : 14);
}

void TestDriveLink::identificationTexts_data() {
    QTest::addColumn<int>("model");
    QTest::addColumn<int>("subVer1");
    QTest::addColumn<int>("subVer2");
    QTest::addColumn<QString>("modelNo");
    QTest::addColumn<QString>("voltage");
    QTest::addColumn<QString>("hp");
    QTest::addColumn<QString>("subVers");
    // The sub-versions are written as four hex digits each, so 0x00AB must keep its leading zeros.
    // The second row swaps the two words to check this in both places.
    QTest::newRow("model 11") << 11 << 0x00AB << 0x1200 << "-40037"
                              << "380V"
                              << "3.7kW(5hp)"
                              << "00AB1200";
    QTest::newRow("model 0") << 0 << 0x1200 << 0x00AB << "-2????"
                             << "200V"
                             << "0.2kW(0.25hp)"
                             << "120000AB";
}

void TestDriveLink::identificationTexts() {
    QFETCH(int, model);
    QFETCH(int, subVer1);
    QFETCH(int, subVer2);
    QFETCH(QString, modelNo);
    QFETCH(QString, voltage);
    QFETCH(QString, hp);
    QFETCH(QString, subVers);
    // A group of eight is the smallest that has a row 7, from which the version text is taken.
    Bench b(simtable::smallTable({8}, 0x32, UBYTE(model), UWORD(subVer1), UWORD(subVer2)));
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    QCOMPARE(int(b.link.identity().DriveModel), model);
    const auto table = b.readAll();
    QVERIFY(table);
    QVERIFY2(table->DrInfo.MODEL.endsWith(modelNo), qPrintable(table->DrInfo.MODEL));
    QCOMPARE(table->DrInfo.RTVOL, voltage);
    QCOMPARE(table->DrInfo.HP, hp);
    QCOMPARE(table->DrInfo.SUBVER1 + table->DrInfo.SUBVER2, subVers);
    // Row 7 of a small table holds 10 × 7 + 0 = 70 with one decimal, so the version reads "7.0".
    QCOMPARE(table->DrInfo.VERSION, table->ParaArray[7].PR_DATA);
}

void TestDriveLink::answerShapes_data() {
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<bool>("timesOut");
    // Pieces of one answer complete it when their total reaches the expected length.
    QTest::newRow("split answer") << sim::Fault::Split << false;
    // Extra bytes past the answer are dropped: the answer completes the exchange, nothing is asked
    // again.
    QTest::newRow("extra bytes") << sim::Fault::ExtraBytes << false;
}

void TestDriveLink::answerShapes() {
    QFETCH(sim::Fault, fault);
    QFETCH(bool, timesOut);
    const ParaTable want = simtable::smallTable({3, 3});
    Bench b(want, DriveLinkTiming{});  // the time-out the program keeps
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    // Requests are counted from this call, so after the connection number 3 is the read of the
    // third row, 00-02.
    b.sim.setFaultOnRequest(3, fault);
    const quint64 before = b.sim.requestsServed();
    QElapsedTimer clock;
    clock.start();
    DriveLink::Failure f{};
    const auto table = b.readAll(&f);
    QCOMPARE(f, DriveLink::Failure::None);
    QVERIFY(table);
    compareTables(*table, want);
    // Six rows must cost six requests; a seventh would mean that an answer which was good had been
    // asked for again.
    QCOMPARE(b.sim.requestsServed() - before, quint64(want.rowCount() + (timesOut ? 1 : 0)));
    if (timesOut) QVERIFY(clock.elapsed() >= b.link.timing().answerTimeout.count());
}

// On the program's own pacing: identification steps 10 ms apart at least, and in a normal read each
// request 5 ms + 60 ms after the answer before it.
void TestDriveLink::normalReadKeepsItsPauses() {
    // Default-constructed, so it holds the program's own pauses. The check below ties the figures
    // in this test to them: whoever changes the defaults is led here.
    const DriveLinkTiming timing;
    QVERIFY(timing.schedule == std::chrono::milliseconds(10) &&
            timing.answerWait == std::chrono::milliseconds(5) &&
            timing.requestDelay == std::chrono::milliseconds(60));
    const ParaTable want = simtable::smallTable({3, 3});
    Bench b(want, timing);
    QVERIFY(b.start());
    QElapsedTimer clock;
    clock.start();
    QVERIFY(b.connectDrive());
    // Group count, drive type, two group sizes, the sub-versions: four steps after the first.
    QVERIFY2(clock.elapsed() >= 4 * timing.schedule.count(), qPrintable(QString::number(clock.elapsed())));
    // start() switched fast mode on, which would leave out the pauses measured below.
    b.link.setFast(false);
    clock.restart();
    const auto table = b.readAll();
    QVERIFY(table);
    compareTables(*table, want);
    const auto pace = (timing.answerWait + timing.requestDelay).count();
    // Six rows at 65 ms, less the 5 ms wait that the first request doesn't have, make at least 385
    // ms. Only a lower bound is tested, as a loaded machine can always be slower.
    QVERIFY2(clock.elapsed() >= want.rowCount() * pace - timing.answerWait.count(),
             qPrintable(QString::number(clock.elapsed())));
}

void TestDriveLink::faultInTheMiddle_data() {
    QTest::addColumn<sim::Fault>("fault");
    QTest::addColumn<int>("count");
    QTest::addColumn<DriveLink::Failure>("failure");
    QTest::addColumn<QString>("words");
    QTest::addColumn<bool>("byNumber");  // the fault hits requests by their number, not by register
    // Together the corrupted-answer rows fix the number of attempts: one or two bad answers are
    // outlived, and the third ends the read.
    QTest::newRow("bad crc once, retried")
        << sim::Fault::BadCrc << 1 << DriveLink::Failure::None << "" << false;
    QTest::newRow("garbage twice, retried")
        << sim::Fault::Garbage << 2 << DriveLink::Failure::None << "" << false;
    QTest::newRow("bad crc three times")
        << sim::Fault::BadCrc << 3 << DriveLink::Failure::Corrupted << "corrupted" << false;
    QTest::newRow("extra bytes three times, dropped")
        << sim::Fault::ExtraBytes << 3 << DriveLink::Failure::None << "" << false;
    // A single exception of this kind ends the read without a second attempt, unlike a damaged
    // answer.
    QTest::newRow("exception, by name")
        << sim::Fault::Exception << 1 << DriveLink::Failure::Exception << exceptionText(2) << false;
    // One missing answer is enough to fail; the request is not repeated after the time-out.
    QTest::newRow("no answer") << sim::Fault::NoAnswer << 1 << DriveLink::Failure::NoAnswer << "No answer"
                               << false;
    QTest::newRow("bad crc on request n, retried")
        << sim::Fault::BadCrc << 1 << DriveLink::Failure::None << "" << true;
    QTest::newRow("exception 3 on request n")
        << sim::Fault::Exception << 1 << DriveLink::Failure::Exception << exceptionText(3) << true;
}

void TestDriveLink::faultInTheMiddle() {
    QFETCH(sim::Fault, fault);
    QFETCH(int, count);
    QFETCH(DriveLink::Failure, failure);
    QFETCH(QString, words);
    QFETCH(bool, byNumber);
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    if (byNumber) {
        // Read request n is parameter 05-03's first; its repeats follow it. Exception code 3 here,
        // 2 by register, so that both names are checked.
        const int n = expectedTable().rowOf(5, 3) + 1;
        // A repeat takes the next request number, so faults on consecutive numbers all hit the
        // same parameter.
        for (int i = 0; i < count; ++i) b.sim.setFaultOnRequest(n + i, fault, 3);
    } else {
        // Bound to the register instead, so the fault waits until 05-03 is asked for and is then
        // used up after `count` answers.
        b.sim.setFaultAt(reg::address(5, 3), fault, count, 2);
    }
    DriveLink::Failure got{};
    QString message;
    const auto table = b.readAll(&got, &message);
    QVERIFY2(got == failure, qPrintable(message));
    if (failure == DriveLink::Failure::None) {
        QVERIFY(table);
        QCOMPARE(table->ParaArray, expectedTable().ParaArray);
        return;
    }
    QVERIFY(!table);  // nothing half-filled is handed over
    QVERIFY2(message.contains(words), qPrintable(message));
    QVERIFY2(message.contains(QStringLiteral("05-03")), qPrintable(message));
    // The message gives the number of rows already read, which equals the row index of 05-03
    // because rows count from zero.
    QVERIFY2(
        message.contains(QStringLiteral("%1 of %2").arg(expectedTable().rowOf(5, 3)).arg(simSet().size())),
        qPrintable(message));
}

void TestDriveLink::cancelRead() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    // Cancels from inside the link's own progress signal, the way a dialog's button handler might,
    // so the link has to stand being stopped in the middle of its own step.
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
    // One request each for the group count and the drive type, one for each group's size, and one
    // that fetches both sub-versions.
    QCOMPARE(b.sim.requestsServed() - before, quint64(2 + simSet().groupCount() + 1));
    QVERIFY(b.link.identity().matches(*table));
    // Another model: the table no longer belongs to the connected drive.
    b.sim.setReg(reg::DRIVE_TYPE, UWORD((table->DriveType << 8) | UBYTE(table->DriveModel + 2)));
    // Only the low byte of the register, the model, has changed; the type and all counts still
    // agree, so matches() has to look at the model too.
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
    // Guards the test's premise: were 00-00 writable in the set, the counts below would be wrong
    // for a reason that has nothing to do with the link.
    QCOMPARE(t.ParaArray[size_t(readOnly)].PR_ATT, kReadOnly);
    int writable = -1;
    for (int i = 0; i < t.rowCount() && writable < 0; ++i)
        if (t.ParaArray[size_t(i)].PR_ATT == kWritable &&
            t.ParaArray[size_t(i)].PR_DOT == QStringLiteral("1"))
            writable = i;
    QVERIFY(writable > 0);
    const sim::Param &p = simSet().params()[size_t(writable)];
    // Picks a value the drive does not hold yet, or the check of the register would pass without
    // any write: the minimum, or one above it when the value is already there.
    const UWORD newRaw = p.min == p.value ? UWORD(p.value + 1) : p.min;
    t.ParaArray[size_t(readOnly)].PR_CHK = kChecked;
    t.ParaArray[size_t(writable)].PR_CHK = kChecked;
    // Written as the grid would hold it, so the link has to turn the text back into the raw word;
    // with one decimal, raw 25 is "2.5".
    t.ParaArray[size_t(writable)].PR_DATA = NumbToStr(newRaw, p.attr);
    // The last row, ticked, finishes the walk right after its answer.
    const int last = t.rowCount() - 1;
    // Whether the last row is writable depends on the built-in set, so the expected count is two
    // or one accordingly.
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
    // One request for each row sent: the ticked read-only row costs none, and written values are
    // not read back.
    QCOMPARE(b.sim.requestsServed() - before, quint64(DriveLink::writeCount(t)));
    QCOMPARE(b.sim.reg(p.address()), newRaw);
    // The first progress names the writable row although the read-only 00-00 comes before it, so
    // skipped rows are not reported.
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
    // Three decimals in a row that has two: the value can't be expressed as a raw word, and it
    // must be refused, not rounded.
    t.ParaArray[size_t(row)].PR_DATA = QStringLiteral("1.234");
    const quint64 before = b.sim.requestsServed();
    // Refused before the first request, whoever calls: the row named with its value.
    const QString refusal = b.link.writeRefusal(t, QStringLiteral("Drive"));
    QVERIFY2(
        refusal.contains(t.ParaArray[size_t(row)].PR_NO) && refusal.contains(QStringLiteral("\"1.234\"")),
        qPrintable(refusal));
    QVERIFY(!b.link.writeTable(t));
    QVERIFY(!b.link.busy());
    // No request may have gone out, not even for other rows, so a refused table leaves the drive
    // as it was.
    QCOMPARE(b.sim.requestsServed(), before);
}

void TestDriveLink::writeCases_data() {
    QTest::addColumn<QStringList>("ticks");  // "gg-ff" ticked as read, "gg-ff=text" with a new value
    QTest::addColumn<DriveLink::Failure>("failure");
    QTest::addColumn<int>("address");  // the one register written, -1 none
    QTest::addColumn<int>("raw");
    // 00-00 is read-only, 00-01 writable with one decimal, 00-02 with two, 01-00 the last row.
    QTest::newRow("read-only ticked, 00-01 sent to 0x0001 only")
        << QStringList{"00-00", "00-01=5.0"} << DriveLink::Failure::None << 0x0001 << 50;
    // The scale comes from the row's attribute and not from how the text is typed: 123 means
    // 123.0, so 1230 is sent.
    QTest::newRow("123 with 1 decimal as 1230")
        << QStringList{"00-01=123"} << DriveLink::Failure::None << 0x0001 << 1230;
    // 01-00 lies at 1 × 256 + 0 = 0x0100, and 2.5 with one decimal goes out as 25.
    QTest::newRow("last row finishes the walk")
        << QStringList{"01-00=2.5"} << DriveLink::Failure::None << 0x0100 << 25;
    // Having nothing to send is not a refusal: the write starts, finishes without a failure and
    // reports zero rows.
    QTest::newRow("only read-only ticked: nothing sent")
        << QStringList{"00-00"} << DriveLink::Failure::None << -1 << 0;
    QTest::newRow("1.234 with 2 decimals refused")
        << QStringList{"00-02=1.234"} << DriveLink::Failure::Refused << -1 << 0;
}

void TestDriveLink::writeCases() {
    QFETCH(QStringList, ticks);
    QFETCH(DriveLink::Failure, failure);
    QFETCH(int, address);
    QFETCH(int, raw);
    ParaTable t = simtable::smallTable({3, 1});
    simtable::setRow(t, 0, 0, {1, 9, 0, 0x0008, 1}, QStringLiteral("Read only"));
    simtable::setRow(t, 0, 2, {100, 9999, 0, 0x0200, 100}, QStringLiteral("Two decimals"));
    Bench b(t);
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    // Taken before the ticks are applied, so it is the drive's starting state; the one expected
    // change is put in below.
    std::map<UWORD, UWORD> want = rawWords(t);
    for (const QString &tick : ticks) {
        // Splits "00-01=5.0" by position: characters 0 and 1 are the group, 3 and 4 the index, and
        // what follows the equals sign is the new value.
        ParaRecord &r = t.ParaArray[size_t(t.rowOf(tick.left(2).toInt(), tick.mid(3, 2).toInt()))];
        r.PR_CHK = kChecked;
        if (tick.contains(u'=')) r.PR_DATA = tick.section(u'=', 1);
    }
    if (address >= 0) want[UWORD(address)] = UWORD(raw);
    const quint64 before = b.sim.requestsServed();
    QSignalSpy done(&b.link, &DriveLink::finished);
    const bool refused = failure == DriveLink::Failure::Refused;
    QCOMPARE(b.link.writeTable(t), !refused);
    if (refused) {
        QVERIFY(b.link.writeRefusal(t, {}).contains(QStringLiteral("00-02")));
    } else {
        // wait() sees only signals that come after it is called, so finished has to arrive through
        // the event loop even when there was nothing to send.
        QVERIFY(done.wait(kWaitMs));
        QCOMPARE(done.at(0).at(0).value<DriveLink::Failure>(), failure);
        QCOMPARE(done.at(0).at(2).toInt(), address >= 0 ? 1 : 0);
    }
    QCOMPARE(b.sim.requestsServed() - before, quint64(address >= 0 ? 1 : 0));
    // Goes through every register of the set, not just the ticked ones, so a write to a wrong
    // address would be found.
    for (const auto &[a, w] : want) QCOMPARE(b.sim.reg(a), w);
}

void TestDriveLink::cancelWrite() {
    Bench b;
    QVERIFY(b.start());
    QVERIFY(b.connectDrive());
    ParaTable t = expectedTable();
    for (ParaRecord &r : t.ParaArray) r.PR_CHK = kChecked;  // values as the drive holds them
    // Progress counts rows the drive has taken, so a cancel at 3 has to end with exactly three
    // written, as checked below.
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
    // Opening happens inside the call, so the error is returned directly and there is no signal to
    // wait for.
    QVERIFY(!link.connectDrive(s).ok());
    QVERIFY(!link.isOpen());
    QVERIFY(!link.connected());
    QVERIFY(!link.readAll());
}

// The Parameters Manage window's own port keeps to another program's lock file as the shared port
// does (tests/core/tst_portlock.cpp).
void TestDriveLink::portAnotherProgramHolds() {
    Bench b;
    QVERIFY(b.start());
    QTemporaryDir locks;
    // Points the lock directory at a temporary one, so the test neither needs rights to the
    // system's directory nor disturbs locks held there.
    qputenv("VELMORA_LOCK_DIR", QFile::encodeName(locks.path()));
    // The lock has to name a live process other than this one, and a sleeping child supplies such
    // a process number.
    QProcess holder;
    holder.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    QVERIFY(holder.waitForStarted());
    const QString lock = locks.filePath(portLockName(b.sim.slavePath()));
    QFile f(lock);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // The process number is padded to ten characters and ends with a newline, the usual text form
    // of a serial port lock file.
    f.write(QStringLiteral("%1\n").arg(holder.processId(), 10).toLatin1());
    // Closed before connecting, so that the number is in the file and not still in the buffer when
    // the link reads it.
    f.close();
    const PortError e = b.link.connectDrive(b.settings);
    // Cleaned up before the checks, because a failing QVERIFY returns at once and would leave the
    // variable set and the child running.
    qunsetenv("VELMORA_LOCK_DIR");
    holder.kill();
    holder.waitForFinished();
    QVERIFY(!e.ok());
    QVERIFY(!b.link.isOpen());
    QVERIFY2(e.message().contains(lock), qPrintable(e.message()));
    // The simulator was running and reachable, so a count of zero shows that the link held back
    // before sending anything.
    QCOMPARE(b.sim.requestsServed(), quint64(0));
}

// Runs with a QCoreApplication: the link's signals need an event loop, but no display is required.
QTEST_GUILESS_MAIN(TestDriveLink)
#include "tst_drivelink.moc"
