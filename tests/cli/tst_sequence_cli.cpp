// The command-line run of a sequence file, against the drive simulator on a pseudo-terminal.
#include <QtTest>

#include <csignal>

#include "cli/sequence_cli.h"
#include "tests/common/quietwait.h"
#include "tests/tools/simlink.h"
#include "tools/sequence_file.h"

// Runs sequence files through runSequenceCli within this process, against a simulator link that
// init() starts and cleanup() drops around each test. A test writes its file with writeSeq(),
// passes it to run(), then judges the exit code, the captured out_ and err_, and often the
// counters that summary() parses from out_.
class TestSequenceCli : public QObject {
    Q_OBJECT
    SimLink link_;
    QTemporaryDir dir_;
    QString out_, err_;

    // Rows count from 1, as in the program's messages, so row 4 is stored at index 3 and row 0
    // must not be passed. Rows not listed stay as SeqRows creates them. Returns an empty path when
    // saving fails.
    QString writeSeq(const QString &name,
                     std::initializer_list<std::tuple<int, const char *, const char *>> rows) {
        cmdseq::SeqRows seq;
        for (const auto &[row, cmd, delay] : rows) {
            seq[size_t(row - 1)] = {true, QString::fromLatin1(cmd), QString(), QString::fromLatin1(delay)};
        }
        const QString path = dir_.filePath(name);
        if (!cmdseq::saveSeqFile(path, seq)) return {};
        return path;
    }
    // Clears both texts first, so out_ and err_ tell only of the latest run.
    int run(const QString &file, double seconds) {
        out_.clear();
        err_.clear();
        QTextStream out(&out_);
        QTextStream err(&err_);
        return runSequenceCli(*link_.g, *link_.pub, file, seconds, out, err);
    }
    // The counters of the summary line, by name.
    QMap<QString, qulonglong> summary() const {
        QMap<QString, qulonglong> m;
        // The anchors make the summary the whole output: one extra line and nothing matches. The
        // map is then empty and each counter reads as 0.
        static const QRegularExpression re(QStringLiteral(
            "^sent=(\\d+) modbus_errors=(\\d+) crc_errors=(\\d+) timeouts=(\\d+) overlaps=(\\d+)\\n$"));
        const QRegularExpressionMatch match = re.match(out_);
        if (!match.hasMatch()) return m;
        const char *names[] = {"sent", "modbus_errors", "crc_errors", "timeouts", "overlaps"};
        // Group 0 is the whole match, so names[2], crc_errors, comes from group 3.
        for (int i = 0; i < 5; ++i) m[QLatin1String(names[i])] = match.captured(i + 1).toULongLong();
        return m;
    }

  private slots:
    void init() {
        QString error;
        QVERIFY2(link_.start(&error), qPrintable(error));
    }
    void cleanup() {
        // Read before the reset and compared after it, so that a failed comparison still leaves
        // the link reset for the next test.
        const quint64 violations = link_.violations();
        link_.reset();
        QCOMPARE(violations, quint64(0));  // every command kept the line's silences
    }

    void runsForTheDuration() {
        // Row 2 is left out, so the run has to step over a gap. One pass asks for 20 + 150 = 170
        // ms of delay, which fits about four times into 800 ms; the floor of 4 sends below leaves
        // room for a slow machine.
        const QString file = writeSeq(QStringLiteral("two.seq"),
                                      {{1, "01 03 00 00 00 01", "20"}, {3, "01 03 7F 00 00 01", "150"}});
        QVERIFY(!file.isEmpty());
        QElapsedTimer t;
        t.start();
        QCOMPARE(run(file, 0.8), 0);
        QVERIFY(t.elapsed() >= 800);
        const auto s = summary();
        QVERIFY2(!s.isEmpty(), qPrintable(out_));
        QVERIFY(s["sent"] >= 4);
        QCOMPARE(s["sent"], qulonglong(link_.sim->requestsServed()));
        QVERIFY(s["modbus_errors"] >= 1);  // the unknown register of row 3
        // A send may count under one kind of error at most, so the three together cannot exceed
        // the sends.
        QCOMPARE(s["modbus_errors"] + s["crc_errors"] + s["timeouts"] <= s["sent"], true);
        QCOMPARE(s["timeouts"], qulonglong(0));
        QVERIFY(err_.isEmpty());
    }

    void silentDriveTimesOutEverySend() {
        link_.sim->setFault(sim::Fault::NoAnswer);
        const QString file = writeSeq(QStringLiteral("silent.seq"), {{2, "01 03 00 00 00 01", "120"}});
        QCOMPARE(run(file, 0.7), 0);
        const auto s = summary();
        QVERIFY(s["sent"] >= 3);
        QCOMPARE(s["timeouts"], s["sent"]);  // the last exchange gets its time-out before the summary
    }

    void badRowSendsNothing_data() {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("delay");
        QTest::addColumn<QString>("text");
        QTest::newRow("length") << "01 03 00 00 00"
                                << "100"
                                << "row 4: Wrong Command Length (Length = 6)";
        // Still six groups, so the length is right and only the digit G is wrong.
        QTest::newRow("not hex") << "01 03 00 00 00 0G"
                                 << "100"
                                 << "row 4: Wrong Command";
        QTest::newRow("delay") << "01 03 00 00 00 01"
                               << "x"
                               << "row 4: Wrong Delay Time";
        // 9 is a number, unlike the x above, but lies below the 20 ms limit.
        QTest::newRow("range") << "01 03 00 00 00 01"
                               << "9"
                               << "row 4: Delay Time Out Of Range (20ms < Delay < 12hour)";
    }
    void badRowSendsNothing() {
        QFETCH(QString, command);
        QFETCH(QString, delay);
        QFETCH(QString, text);
        // The row tuples hold bare pointers, so these arrays must live until writeSeq() has copied
        // the text.
        const QByteArray cmd = command.toLatin1();
        const QByteArray del = delay.toLatin1();
        // Row 1 is valid and comes first; that nothing is sent shows the whole file is checked
        // before the first command goes out.
        const QString file = writeSeq(QStringLiteral("bad.seq"), {{1, "01 03 00 00 00 01", "50"},
                                                                  {4, cmd.constData(), del.constData()}});
        // 2 is the exit code for a run that could not begin: a bad row, no row, no file or no
        // port. A port lost on the way gives 7.
        QCOMPARE(run(file, 5), 2);
        QVERIFY2(err_.contains(text), qPrintable(err_));
        QVERIFY(out_.isEmpty());
        // Waits one answer time-out more, to catch a request that goes out after the run has
        // returned.
        QVERIFY(quiet::nothingWithin(1, TfmPublic::kAnswerTimeout,
                                     [&] { return link_.sim->requestsServed() > 0; }));
        QVERIFY(!link_.pub->isOpen());
    }

    void noRowChosen() {
        const QString file = writeSeq(QStringLiteral("empty.seq"), {});
        QCOMPARE(run(file, 5), 2);
        QVERIFY(!err_.isEmpty());
    }

    void missingFile() {
        QCOMPARE(run(dir_.filePath(QStringLiteral("nope.seq")), 5), 2);
        QVERIFY(err_.contains(QStringLiteral("nope.seq")));
    }

    void portCannotOpen() {
        // run() hands over these settings, so the port name must be changed before it is called.
        // The file itself is valid, which leaves the port as the only cause of failure.
        link_.g->StSwPr.STRCOMPORT = QStringLiteral("/dev/velmora-no-such-port");
        const QString file = writeSeq(QStringLiteral("port.seq"), {{1, "01 03 00 00 00 01", "50"}});
        QCOMPARE(run(file, 5), 2);
        QVERIFY2(err_.contains(QStringLiteral("/dev/velmora-no-such-port")), qPrintable(err_));
        QVERIFY(out_.isEmpty());
    }

    void portLostExitsWithSeven() {
        const QString file = writeSeq(QStringLiteral("lost.seq"), {{1, "01 03 00 00 00 01", "20"}});
        // Taken while the simulator is still up, for the check of the error text after it has
        // stopped.
        const QString device = link_.address();
        // Set before run(), which blocks until the end; the timer fires from the event loop that
        // turns inside it.
        QTimer::singleShot(300, [this] { link_.sim->stop(); });
        QElapsedTimer t;
        t.start();
        QCOMPARE(run(file, 30), 7);
        // Far below the 30 s asked for, so the loss of the port ended the run and not its
        // duration.
        QVERIFY(t.elapsed() < 10000);
        QVERIFY2(err_.contains(device), qPrintable(err_));
        QVERIFY2(!summary().isEmpty(), qPrintable(out_));
    }

    void sigintEndsTheRunCleanly() {
        const QString file = writeSeq(QStringLiteral("long.seq"), {{1, "01 03 00 00 00 01", "30"}});
        struct sigaction before {};
        ::sigaction(SIGINT, nullptr, &before);
        // The signal goes to the test process itself, so without a handler in place during the run
        // it would end the whole test program.
        QTimer::singleShot(400, [] { ::raise(SIGINT); });
        QElapsedTimer t;
        t.start();
        // An interrupted run counts as a normal end: code 0, with the summary printed.
        QCOMPARE(run(file, 60), 0);
        QVERIFY(t.elapsed() < 30000);
        const auto s = summary();
        QVERIFY2(!s.isEmpty(), qPrintable(out_));
        QVERIFY(s["sent"] >= 2);
        // The handler was removed: the previous disposition is back.
        struct sigaction now {};
        ::sigaction(SIGINT, nullptr, &now);
        QVERIFY(now.sa_handler == before.sa_handler);
    }
};

QTEST_GUILESS_MAIN(TestSequenceCli)
#include "tst_sequence_cli.moc"
