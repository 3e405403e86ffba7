// End-to-end tests of the drive simulator over a real pty through QSerialPort.
#include <QElapsedTimer>
#include <QStringDecoder>
#include <QTest>

#include <algorithm>
#include <limits>
#include <memory>

#include "sim/drivesim.h"
#include "tests/sim/simmaster.h"

using sim::DriveSim;
using sim::Fault;

// Exercises the simulator through its serial side: for each test, and each data row, a fresh drive
// is started on a pty and a master opens its slave end, so registers hold their defaults and
// counters begin at zero. Requests go out as raw frames through the master, and the answer bytes
// are checked together with the drive's own registers and counters. Tests that await a full answer
// use exchange(), which keeps the line silence first; tests of ignored or cut frames use send()
// and then poll a counter, because no answer tells them when the drive has finished.
Q_DECLARE_METATYPE(sim::Fault)

class TestDriveSim : public QObject {
    Q_OBJECT

  private:
    // Declared before the master, so that even without cleanup() the master, which holds the slave
    // end open, is destroyed first.
    std::unique_ptr<DriveSim> drive;
    std::unique_ptr<SimMaster> master;

    // An answer is station, function, byte count, the words and two CRC bytes, hence 5 + 2 *
    // count: 7 bytes for one word. An exception is only 5 bytes, so the call then waits out the
    // timeout and gives an empty list.
    QList<quint16> readWords(quint8 station, quint16 address, int count) {
        return SimMaster::words(
            master->exchange(SimMaster::frame(station, 3, address, quint16(count)), 5 + 2 * count));
    }
    // Exception code of the answer to `request`, or -1 when the answer is not an exception.
    int exceptionCode(const QByteArray &request) {
        const QByteArray a = master->exchange(request, 5);
        // An exception is the request's station, its function with the top bit set, the code and
        // the CRC. The station must match the request, so a request to 255 has to be answered as
        // 255.
        if (a.size() != 5 || !SimMaster::crcOk(a) || !(quint8(a[1]) & 0x80) || a[0] != request[0]) return -1;
        return quint8(a[2]);
    }

  private slots:
    // A failed check here makes Qt Test skip the test body, so the tests may use both pointers
    // without testing them.
    void init() {
        drive = std::make_unique<DriveSim>();
        QString error;
        QVERIFY2(drive->start(&error), qPrintable(error));
        QVERIFY(drive->slavePath().startsWith(QLatin1String("/dev/pts/")));
        master = std::make_unique<SimMaster>();
        QVERIFY2(master->open(drive->slavePath()), qPrintable(master->port.errorString()));
    }

    void cleanup() {
        // The port is closed while the simulator still runs; the other order would take the pty
        // away under an open port.
        master.reset();
        drive.reset();
    }

    void identification_data() {
        QTest::addColumn<int>("station");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("expected");
        QTest::newRow("group count") << 255 << 0x2111 << 16;
        QTest::newRow("group count, station 1") << 1 << 0x2111 << 16;
        QTest::newRow("drive type and model") << 255 << 0x2504 << 0x320F;
        QTest::newRow("published version") << 1 << 0x0007 << 125;
        // A directory word at 0x1100 + group is the group's last index, not its size: 21 is 0x15,
        // so 0x0015 exists and 0x0016 is refused in the rejection tables below.
        QTest::newRow("directory group 0") << 255 << 0x1100 << 21;
        QTest::newRow("directory group 13") << 1 << 0x110D << 17;
        QTest::newRow("directory group 15") << 255 << 0x110F << 29;
        QTest::newRow("map switch") << 1 << 0x0D00 << 0;
    }
    void identification() {
        QFETCH(int, station);
        QFETCH(int, address);
        QFETCH(int, expected);
        QCOMPARE(readWords(quint8(station), quint16(address), 1), QList<quint16>{quint16(expected)});
        // One exchange must count as one request; this holds only because init() made a new drive
        // for this row.
        QCOMPARE(drive->requestsServed(), 1u);
    }

    // Both words come from one request, so 9 answer bytes are awaited. The same two values are
    // read again through the map registers in scopeMapProtocol().
    void buildWords() { QCOMPARE(readWords(255, 0x241E, 2), (QList<quint16>{0x2405, 0x1702})); }

    // Command Single's default request (hexadecimal 2400, up to ten registers) gets an answer: the
    // status block mirrors the first monitor variables.
    void statusBlockAtCommandSingleDefault() {
        // The block at 0x2400 + n shows 0x2410 + n. Marking both ends of the ten words makes a
        // block shifted by one register fail.
        drive->setReg(0x2410, 0x1234);
        drive->setReg(0x2419, 0xBEEF);
        const QList<quint16> block = readWords(1, 0x2400, 10);
        QCOMPARE(block.size(), 10);
        QCOMPARE(block.first(), quint16(0x1234));
        QCOMPARE(block.last(), quint16(0xBEEF));
    }

    void descriptor_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("unit");
        // Negative limits are listed as they travel on the wire: -1000 is the word 64536.
        QTest::addColumn<QList<quint16>>("numbers");  // value, max, min, attribute, default
        QTest::newRow("00-01 rated current") << 0x0001 << QStringLiteral("驱动器额定电流") << "A"
                                             << QList<quint16>{170, 65535, 0, 0x0108, 170};
        QTest::newRow("01-00 max frequency") << 0x0100 << QStringLiteral("最大输出频率") << "Hz"
                                             << QList<quint16>{5000, 40000, 1000, 0x0200, 5000};
        QTest::newRow("00-03 english") << 0x0003 << "Start-up Display"
                                       << "" << QList<quint16>{0, 4, 0, 0x0000, 0};
        QTest::newRow("03-02 signed") << 0x0302 << "AVI Min Setting"
                                      << "%" << QList<quint16>{0, 1000, quint16(-1000), 0x0180, 0};
        QTest::newRow("13-17 last map register")
            << 0x0D11 << "Monitor Map 9"
            << "" << QList<quint16>{0x2418, 0x244F, 0x2410, 0x0008, 0x2418};
    }
    void descriptor() {
        QFETCH(int, address);
        QFETCH(QString, description);
        QFETCH(QString, unit);
        QFETCH(QList<quint16>, numbers);
        // A 20-register read at a parameter's address returns that parameter's descriptor, not 20
        // neighbours; this is why 0x0D11, the last of its group, can be read this way. The 40 data
        // bytes and 5 others make 45.
        const QByteArray a = master->exchange(SimMaster::frame(255, 3, quint16(address), 20), 45);
        QCOMPARE(a.size(), 45);
        const QList<quint16> w = SimMaster::words(a);
        QCOMPARE(w.size(), 20);
        QCOMPARE(w.mid(0, 5), numbers);
        // Text bytes follow the five numbers, zero padded: 22 description bytes, 8 unit bytes.
        const QByteArray desc = a.mid(13, 22);
        // Offsets count from the start of the frame: 3 header bytes and 10 bytes of numbers put
        // the description at 13, the unit at 35 and the CRC at 43.
        const QByteArray unitBytes = a.mid(35, 8);
        // Dropping zero bytes before decoding cannot split a character, as GBK's two-byte
        // characters contain no zero. The seven characters of the first row take 14 of the 22
        // bytes.
        QCOMPARE(QString(QStringDecoder("GBK").decode(QByteArray(desc).replace('\0', ""))), description);
        QCOMPARE(QString::fromLatin1(QByteArray(unitBytes).replace('\0', "")), unit);
        QVERIFY(desc.endsWith('\0') || QStringDecoder("GBK").decode(desc).data.size() > 0);
    }

    void writeEchoesAndChangesValue() {
        const QByteArray request = SimMaster::frame(255, 6, 0x0101, 3000);
        // A successful function 6 write is answered by the same 8 bytes, so the request itself is
        // the expected answer.
        QCOMPARE(master->exchange(request, 8), request);
        QCOMPARE(drive->reg(0x0101), quint16(3000));
        QCOMPARE(readWords(1, 0x0101, 1), QList<quint16>{3000});
        // The frequency command is the monitor's objective speed reference (variable 31).
        QCOMPARE(readWords(1, 0x242F, 1), QList<quint16>{3000});
    }

    void writeSignedWithinRange() {
        // On the wire -500 is 0xFE0C, or 65036. The write passes only if the drive compares it as
        // a signed number with the limits -1000 and 1000.
        const QByteArray request = SimMaster::frame(255, 6, 0x0302, quint16(-500));
        QCOMPARE(master->exchange(request, 8), request);
        QCOMPARE(drive->reg(0x0302), quint16(-500));
    }

    // Code 3 stands for a register that exists but refuses the write or the value, code 2 for an
    // address that does not exist. The limit rows lie just outside the range, such as 999 against
    // a minimum of 1000.
    void writeRejected_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("code");
        QTest::newRow("read-only parameter") << 0x0001 << 100 << 3;
        QTest::newRow("fault record") << 0x0C00 << 0 << 3;
        QTest::newRow("above maximum") << 0x0101 << 40001 << 3;
        QTest::newRow("below minimum") << 0x0100 << 999 << 3;
        QTest::newRow("signed below minimum") << 0x0302 << int(quint16(-1001)) << 3;
        // The value is a valid monitor address, so the refusal comes from the switch at 0x0D00
        // being 0; scopeMapProtocol() writes the same value to a map register with the switch at
        // 1.
        QTest::newRow("map register, switch off") << 0x0D09 << 0x2411 << 3;
        QTest::newRow("monitor variable") << 0x2418 << 0 << 3;
        QTest::newRow("group count") << 0x2111 << 3 << 3;
        QTest::newRow("unknown register") << 0x1F00 << 0 << 2;
        QTest::newRow("past the last of a group") << 0x0016 << 0 << 2;
    }
    void writeRejected() {
        QFETCH(int, address);
        QFETCH(int, value);
        QFETCH(int, code);
        // Taken from the drive directly and not over the line, so it also works for addresses that
        // a read request would be refused.
        const quint16 before = drive->reg(quint16(address));
        QCOMPARE(exceptionCode(SimMaster::frame(255, 6, quint16(address), quint16(value))), code);
        QCOMPARE(drive->reg(quint16(address)), before);
    }

    void readRejected_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("code");
        QTest::newRow("unknown register") << 0x2110 << 1 << 2;
        // Registers 0x0014 to 0x0018 are asked for, but group 0 ends at 0x0015. A range that is
        // only partly valid is refused whole.
        QTest::newRow("range runs past a group") << 0x0014 << 5 << 2;
        QTest::newRow("range runs past the group count") << 0x2111 << 2 << 2;
        // Groups are numbered 0 to 15, so the directory ends at 0x110F.
        QTest::newRow("directory beyond the groups") << 0x1110 << 1 << 2;
        QTest::newRow("zero registers") << 0x0000 << 0 << 3;
        // Modbus allows at most 125 registers in one read. A bad count gets code 3, where a bad
        // address range gets 2.
        QTest::newRow("126 registers") << 0x2410 << 126 << 3;
    }
    void readRejected() {
        QFETCH(int, address);
        QFETCH(int, count);
        QFETCH(int, code);
        QCOMPARE(exceptionCode(SimMaster::frame(1, 3, quint16(address), quint16(count))), code);
    }

    void readManyRegisters() {
        // These are all the monitor variables, 0x2410 to 0x244F, in a single answer of 133 bytes.
        QCOMPARE(readWords(1, 0x2410, 64).size(), 64);
        QCOMPARE(readWords(1, 0x0E00, 48).size(), 48);  // group 14 holds 48 parameters
    }

    void unknownFunctionGetsException1() {
        QByteArray request = SimMaster::frame(1, 4, 0x0000, 1);
        QCOMPARE(exceptionCode(request), 1);
        const QByteArray a = master->exchange(SimMaster::frame(1, 16, 0x0000, 1), 5);
        QCOMPARE(a.size(), 5);
        // The refused function comes back with its top bit set: 16 is 0x10, which becomes 0x90.
        QCOMPARE(quint8(a.at(1)), quint8(0x90));
    }

    void silence_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray badCrc = SimMaster::frame(1, 3, 0x2111, 1);
        // The XOR is sure to change the last CRC byte and keeps the length at 8, so the frame is
        // complete and only its checksum is wrong.
        badCrc[7] = char(badCrc[7] ^ 0x5A);
        QTest::newRow("bad CRC") << badCrc;
        QTest::newRow("other station") << SimMaster::frame(7, 3, 0x2111, 1);
        QTest::newRow("other station, write") << SimMaster::frame(2, 6, 0x0101, 100);
    }
    void silence() {
        QFETCH(QByteArray, bytes);
        master->send(bytes);
        // Waiting for the counter keeps the next request from running into the ignored frame,
        // since send() leaves no silence by itself.
        QTRY_COMPARE_WITH_TIMEOUT(drive->framesIgnored(), 1u, 2000);
        // The next answer is the only thing on the line: nothing was sent for the ignored frame.
        master->send(SimMaster::frame(1, 3, 0x2111, 1));
        const QByteArray good = QByteArray::fromHex("0103020010");
        // The good answer has 7 bytes. Asking for 8 makes collect() listen for the whole 300 ms,
        // so a late stray byte would show up in the comparison.
        QCOMPARE(master->collect(8, 300), good + crcOf(good));
        QCOMPARE(drive->requestsServed(), 1u);
        // Guards the row that writes 100 to another station: the register must still hold its
        // default.
        QCOMPARE(drive->reg(0x0101), quint16(5000));
    }

    void partialFrameDiscardedAfterSilence() {
        master->send(SimMaster::frame(1, 3, 0x2111, 1).left(3));
        // The three bytes have to be dropped before the next request is sent, or they would become
        // the start of its frame.
        QTRY_COMPARE_WITH_TIMEOUT(drive->fragmentsDiscarded(), 1u, 2000);
        QCOMPARE(readWords(1, 0x2111, 1), QList<quint16>{16});
    }

    void broadcastWriteIsSilentButApplied() {
        master->send(SimMaster::frame(0, 6, 0x0101, 1234));
        // Station 0 gets no answer, so the write is detected by polling the register instead of
        // waiting for an echo.
        QTRY_COMPARE_WITH_TIMEOUT(drive->reg(0x0101), quint16(1234), 2000);
        QCOMPARE(readWords(1, 0x2111, 1), QList<quint16>{16});
    }

    void stations() {
        // The list replaces the default stations: 3 now answers, and 1, which answers in the other
        // tests, is ignored.
        drive->setStations({3});
        QCOMPARE(readWords(3, 0x2111, 1), QList<quint16>{16});
        // A plain send() does not wait for the line silence that exchange() keeps, so it is done
        // by hand after the previous answer.
        master->waitForSilence();
        master->send(SimMaster::frame(1, 3, 0x2111, 1));
        QTRY_COMPARE_WITH_TIMEOUT(drive->framesIgnored(), 1u, 2000);
    }

    void faults_data() {
        QTest::addColumn<Fault>("fault");
        QTest::newRow("no answer") << Fault::NoAnswer;
        QTest::newRow("bad CRC") << Fault::BadCrc;
        QTest::newRow("split") << Fault::Split;
        QTest::newRow("extra bytes") << Fault::ExtraBytes;
        QTest::newRow("garbage") << Fault::Garbage;
        QTest::newRow("exception") << Fault::Exception;
    }
    void faults() {
        QFETCH(Fault, fault);
        // The fault covers 2 requests, matching the two rounds below. The 4 is the code that comes
        // back in the exception case.
        drive->setFault(fault, 2, 4);
        const QByteArray request = SimMaster::frame(1, 3, 0x2111, 1);  // good answer: 7 bytes
        for (int round = 0; round < 2; ++round) {
            // No case yields 16 bytes, the longest being 10, so each round listens for the full
            // 300 ms and gathers both parts of a split answer as well as trailing bytes.
            const QByteArray a = master->exchange(request, 16, 300);
            switch (fault) {
                case Fault::NoAnswer:
                    QCOMPARE(a.size(), 0);
                    break;
                case Fault::BadCrc:
                    QCOMPARE(a.size(), 7);
                    QVERIFY(!SimMaster::crcOk(a));
                    QCOMPARE(a.left(5), QByteArray::fromHex("0103020010"));
                    break;
                case Fault::Split:
                    // The parts must join into one valid answer; only the timing of the bytes
                    // differs from a normal one.
                    QCOMPARE(SimMaster::words(a), QList<quint16>{16});
                    break;
                case Fault::ExtraBytes:
                    QCOMPARE(a.size(), 10);
                    QCOMPARE(SimMaster::words(a.left(7)), QList<quint16>{16});
                    break;
                case Fault::Garbage:
                    QCOMPARE(a.size(), 7);
                    QVERIFY(!SimMaster::crcOk(a));
                    break;
                case Fault::Exception:
                    QCOMPARE(a.size(), 5);
                    QVERIFY(SimMaster::crcOk(a));
                    QCOMPARE(a.left(3), QByteArray::fromHex("018304"));
                    // Function 3 with its top bit set is 0x83, followed by code 4.
                    break;
                case Fault::None:
                case Fault::WrongStation:
                case Fault::Late:
                case Fault::WrongTransaction:
                    break;  // not in this table: see the network front's tests
            }
            // A request counts as served even when its answer is withheld or spoiled.
            QCOMPARE(drive->requestsServed(), quint64(round + 1));
        }
        // The fault covered two requests; the third is answered normally.
        const QByteArray good = QByteArray::fromHex("0103020010");
        QCOMPARE(master->exchange(request, 7), good + crcOf(good));
    }

    void faultUntilCleared() {
        // Without a count the fault stays for any number of requests until Fault::None is set.
        drive->setFault(Fault::NoAnswer);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(master->exchange(SimMaster::frame(1, 3, 0x2111, 1), 7, 150).size(), 0);
        drive->setFault(Fault::None);
        QCOMPARE(readWords(1, 0x2111, 1), QList<quint16>{16});
    }

    void noAnswerDoesNotExecuteWrite() {
        drive->setFault(Fault::NoAnswer, 1);
        QCOMPARE(master->exchange(SimMaster::frame(255, 6, 0x0101, 1000), 8, 200).size(), 0);
        // The withheld request is still counted, so once the counter moves the drive has dealt
        // with the write and the register can be checked.
        QTRY_COMPARE_WITH_TIMEOUT(drive->requestsServed(), 1u, 2000);
        QCOMPARE(drive->reg(0x0101), quint16(5000));
    }

    void pacingTakesAtLeastTheWireTime_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<char>("parity");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<int>("turnaroundUs");
        QTest::newRow("9600 8N1") << 9600 << 'N' << 1 << 0;
        QTest::newRow("4800 8E1") << 4800 << 'E' << 1 << 0;
        QTest::newRow("19200 8N2 + 20 ms") << 19200 << 'N' << 2 << 20000;
    }
    void pacingTakesAtLeastTheWireTime() {
        QFETCH(int, baud);
        QFETCH(char, parity);
        QFETCH(int, stopBits);
        QFETCH(int, turnaroundUs);
        const sim::LineOptions line{baud, parity, 8, stopBits};
        drive->setPacing(true, line, turnaroundUs);
        // A start bit, 8 data bits, an optional parity bit and the stop bits: 10 for 8N1, 11 for
        // both 8E1 and 8N2. At 9600 baud 8N1 a byte takes 1041666 ns, and the 53 bytes about 55.2
        // ms.
        const int bits = 1 + 8 + (parity == 'N' ? 0 : 1) + stopBits;
        QCOMPARE(sim::byteTimeNs(line), qint64(bits) * 1'000'000'000 / baud);
        // A descriptor read: 8 request bytes and 45 answer bytes on the wire.
        const qint64 wireNs = (8 + 45) * sim::byteTimeNs(line) + qint64(turnaroundUs) * 1000;
        QElapsedTimer clock;
        // Nothing has been received on this port yet, so exchange() skips its silence wait and the
        // measured time is not padded by it.
        clock.start();
        const QByteArray a = master->exchange(SimMaster::frame(255, 3, 0x0001, 20), 45, 3000);
        const qint64 took = clock.nsecsElapsed();
        QCOMPARE(a.size(), 45);
        QVERIFY(SimMaster::crcOk(a));
        // Only the lower bound is tested, because a busy machine can make the exchange take
        // longer.
        QVERIFY2(took >= wireNs, qPrintable(QStringLiteral("%1 ns < %2 ns").arg(took).arg(wireNs)));
    }

    // Strict framing: reads and writes alike end by the silence alone; each answer comes at the line's
    // pace no sooner than t3.5 after the request's end on the line, and a master that leaves the
    // silence after each answer is answered every time and counted no violation.
    void strictFramingAnswersAMasterKeepingTheSilences() {
        // Two stop bits make 11 bits a character, 1145833 ns, so t3.5 is about 4.01 ms. SimMaster
        // reckons with 10 bits and waits only 3.65 ms, which would be a violation here; the sleeps
        // in the loop make up the difference.
        const sim::LineOptions line{9600, 'N', 8, 2};
        drive->setPacing(false, line);
        drive->setFraming(sim::Framing::Strict);
        const qint64 byteNs = sim::byteTimeNs(line);
        for (int n = 0; n < 5; ++n) {
            QElapsedTimer clock;
            clock.start();
            QCOMPARE(readWords(1, 0x2111, 1), QList<quint16>{16});
            // The 8 request bytes, the 7 answer bytes and 3.5 characters of silence between them
            // come to about 21.2 ms.
            const qint64 floorNs = (8 + 7) * byteNs + byteNs * 7 / 2;
            QVERIFY2(clock.nsecsElapsed() >= floorNs, qPrintable(QString::number(clock.nsecsElapsed())));
            QTest::qSleep(10);  // beyond t3.5 (4.0 ms) after the answer's last byte
            const QByteArray write = SimMaster::frame(1, 6, 0x0101, quint16(3000 + n));
            QCOMPARE(master->exchange(write, 8), write);
            QTest::qSleep(10);
        }
        QCOMPARE(drive->reg(0x0101), quint16(3004));
        // Five rounds of one read and one write each.
        QCOMPARE(drive->requestsServed(), 10u);
        QCOMPARE(drive->violations(), 0u);
    }

    // A strict drive whose answer is already due when it queues it (its serving thread woken late on
    // a loaded machine; at 4 Mbaud every time, as 23 characters take less than the slack of its
    // silence) still ends that answer: the next request, sent well after it, is answered, no violation.
    void strictAnswerDueAtOnceStillEnds() {
        drive->setPacing(false, sim::LineOptions{4'000'000, 'N', 8, 1});
        drive->setFraming(sim::Framing::Strict);
        // Repeating matters: an answer that never ended would show only in the second read, which
        // would then fail.
        for (int n = 0; n < 3; ++n) {
            QCOMPARE(readWords(1, 0x2111, 1), QList<quint16>{16});
            QTest::qSleep(10);  // far beyond t3.5 (1.75 ms) after the answer's last byte
        }
        QCOMPARE(drive->violations(), 0u);
    }

    // Each turnaround is drawn from N ± JITTER: the delays of the network front's answers show it.
    void turnaroundJitter() {
        const sim::LineOptions line{115200, 'N', 8, 1};
        drive->setPacing(true, line, 1000);
        drive->setTurnaroundJitter(400);
        const QByteArray request = SimMaster::frame(1, 3, 0x2111, 1);
        qint64 lo = std::numeric_limits<qint64>::max();
        qint64 hi = 0;
        for (int i = 0; i < 200; ++i) {
            // The frame is handed over directly, without the pty, so the delay is a computed
            // figure free of scheduling noise. Taking off the wire time of 15 bytes, 1302075 ns at
            // 115200 baud, leaves the turnaround.
            const qint64 turnaround = drive->answerFrame(request).delayNs - (8 + 7) * sim::byteTimeNs(line);
            lo = std::min(lo, turnaround);
            hi = std::max(hi, turnaround);
        }
        QVERIFY2(lo >= 600'000 && hi <= 1'400'000, qPrintable(QStringLiteral("%1..%2 ns").arg(lo).arg(hi)));
        // The draws must also come within 100 µs of both ends of the range. If they are evenly
        // spread, 200 draws miss one end with a chance of about (7/8)^200, some 2.5e-12.
        QVERIFY2(lo < 700'000 && hi > 1'300'000, qPrintable(QStringLiteral("%1..%2 ns").arg(lo).arg(hi)));
    }

    void scopeMapProtocol() {
        // The map group's last index gives the first of the nine map registers.
        const QList<quint16> dir = readWords(1, 0x110D, 1);
        QCOMPARE(dir.size(), 1);
        // The last index is 17, or 0x11, and nine registers end there, so the first is 0x0D00 + 17
        // - 8 = 0x0D09.
        const quint16 head = quint16(0x0D00 + dir[0] - 8);
        QCOMPARE(head, quint16(0x0D09));

        drive->setReg(0x2420, 0x1234);  // pin two variables so that their values are known
        drive->setReg(0x2433, 0xBEEF);
        const QList<quint16> map = {0x2420, 0x241E, 0x241F, 0x2433, 0x2411, 0x2412, 0x2413, 0x2414, 0x2418};
        // True only when the drive echoes the request, so an exception or a timeout counts as a
        // failed write.
        auto write = [&](quint16 address, quint16 value) {
            const QByteArray request = SimMaster::frame(1, 6, address, value);
            return master->exchange(request, 8) == request;
        };
        QVERIFY(write(0x0D00, 1));
        for (int k = 0; k < 9; ++k) QVERIFY(write(quint16(head + k), map[k]));
        QCOMPARE(readWords(1, head, 9), map);  // while editing, the map reads as addresses
        QVERIFY(write(0x0D00, 0));
        // Closing the switch keeps the stored addresses, which reg() still shows, while a read
        // over the line now returns the values they point to.
        for (int k = 0; k < 9; ++k) QCOMPARE(drive->reg(quint16(head + k)), map[k]);

        const QList<quint16> values = readWords(1, head, 9);
        QCOMPARE(values.size(), 9);
        QCOMPARE(values[0], quint16(0x1234));
        QCOMPARE(values[1], quint16(0x2405));
        QCOMPARE(values[2], quint16(0x1702));
        QCOMPARE(values[3], quint16(0xBEEF));
        QCOMPARE(values[8] & 0xFCFC, 0);  // run-status word: only bits 0, 1, 8, 9 in use
        // Out-of-range monitor address refused even while editing.
        QVERIFY(write(0x0D00, 1));
        // The monitor variables end at 0x244F, so 0x2450 is the first address refused.
        QCOMPARE(exceptionCode(SimMaster::frame(1, 6, head, 0x2450)), 3);
    }

    void portReopens() {
        QCOMPARE(readWords(1, 0x2111, 1), QList<quint16>{16});
        master->port.close();
        QVERIFY(master->open(drive->slavePath()));
        QCOMPARE(readWords(255, 0x2504, 1), QList<quint16>{0x320F});
    }

    void reopenedPortStartsClean_data() {
        QTest::addColumn<bool>("paced");
        QTest::newRow("answer already written") << false;
        QTest::newRow("answer still on the line") << true;
    }
    void reopenedPortStartsClean() {
        QFETCH(bool, paced);
        // The first opening must be counted before the port is closed, or the wait for a count of
        // 2 further down could not tell the two openings apart.
        QTRY_COMPARE_WITH_TIMEOUT(drive->clientOpens(), 1u, 2000);
        // The 50 ms turnaround keeps the answer pending while the port is closed and reopened;
        // without pacing it has already been written.
        if (paced) drive->setPacing(true, sim::LineOptions{4800, 'N', 8, 1}, 50000);
        master->send(SimMaster::frame(1, 3, 0x2504, 1));
        QTRY_COMPARE_WITH_TIMEOUT(drive->requestsServed(), 1u, 2000);
        master->port.close();  // before reading the answer
        QVERIFY(master->open(drive->slavePath()));
        // The new request is held back until the drive has noticed the reopening, so it cannot be
        // taken for part of the earlier session.
        QTRY_COMPARE_WITH_TIMEOUT(drive->clientOpens(), 2u, 2000);
        drive->setPacing(false);
        // Only the answer to the new request arrives, nothing of the old one.
        master->send(SimMaster::frame(1, 3, 0x2111, 1));
        const QByteArray good = QByteArray::fromHex("0103020010");
        QCOMPARE(master->collect(8, 400), good + crcOf(good));
    }

    void badParameterFileFailsStart() {
        // A second simulator next to the one from init(). Its start must fail with a message
        // naming the file and leave nothing running.
        DriveSim broken(QStringLiteral("/nonexistent/params.tsv"));
        QString error;
        QVERIFY(!broken.start(&error));
        QVERIFY(error.contains(QLatin1String("/nonexistent/params.tsv")));
        QVERIFY(!broken.isRunning());
    }

  private:
    static QByteArray crcOf(const QByteArray &head) {
        // CrcCalc takes the index of the last byte, not the length: 4 for a 5-byte head. The CRC's
        // low byte goes first on the line.
        const UWORD crc = CrcCalc(UBYTE(head.size() - 1), reinterpret_cast<const UBYTE *>(head.constData()));
        return QByteArray(1, char(crc & 0xFF)) + QByteArray(1, char(crc >> 8));
    }
};

QTEST_GUILESS_MAIN(TestDriveSim)
#include "tst_drivesim.moc"
