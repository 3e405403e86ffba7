// Command Sequence on a drive that frames by the line's silence, as a drive on a serial line does: it
// takes a request sent too soon after its answer as the tail of that answer and drops it, and counts
// it. Ten seconds of 10 ms rows at 9600 8N2, through the runner the window and the command line use.
#include <QtTest>

#include <atomic>

#include "link/tfmpublic.h"
#include "tests/tools/simlink.h"
#include "tools/sequence_file.h"
#include "tools/sequence_runner.h"

class TstSequenceStrictLine : public QObject {
    Q_OBJECT
  private slots:
    // Rows of function 03 (one register, four registers), 06, and 04, which the drive does not serve
    // (exception 01). At 9600 8N2 an exchange outlasts a row: the request is on the line for 9.2 ms,
    // the drive keeps 4 ms of silence before it answers, and its answer takes 5.7 to 14.9 ms; a row
    // due while it is open is an overlap, and one due within the line's silence after it waits for
    // the silence. The drive sees no request break a silence, and every request is answered: no
    // time-out, and the only Modbus errors are the 04 rows' exceptions.
    void tenMsRowsAt9600KeepTheSilences() {
        SimLink link;
        QString error;
        link.raisedDrive = true;
        QVERIFY2(link.start(&error), qPrintable(error));
        link.g->StSwPr.ENBAUDRATE = BDRT_9600;
        link.g->StSwPr.ENSTOPBITS = 1;  // 2
        link.sim->setFraming(sim::Framing::Strict);
        link.sim->setPacing(true, sim::LineOptions{9600, 'N', 8, 2}, 0);

        cmdseq::SeqRows rows;
        const char *commands[] = {"01 03 00 00 00 01", "01 03 00 00 00 04", "01 06 00 02 00 05",
                                  "01 04 00 00 00 01"};
        for (int r = 0; r < 4; ++r)
            rows[size_t(r)] = {true, QLatin1String(commands[r]), QString(), QStringLiteral("10")};
        constexpr int kUnservedRow = 3;

        SequenceRunner runner(*link.g, *link.pub);
        std::array<std::atomic<quint64>, CMD_NUMS> sentOf{};
        SequenceRunner::Events events;
        events.timing = [&sentOf](int row, auto, auto) { ++sentOf[size_t(row)]; };
        runner.setEvents(std::move(events));
        QCOMPARE(runner.start(rows).result, SequenceRunner::StartResult::Started);
        QTest::qWait(10000);
        runner.stop(true);

        const SequenceState &seq = runner.state();
        const quint64 sent = seq.SendCt.load();
        const LinkChannel &channel = link.pub->link();
        QTRY_COMPARE_WITH_TIMEOUT(channel.lineStats().answers + channel.lineStats().exceptions, sent, 2000);
        QCOMPARE(link.sim->violations(), quint64(0));
        QCOMPARE(link.sim->requestsServed(), sent);
        QCOMPARE(quint64(seq.TmOutCt.load()), quint64(0));
        QCOMPARE(quint64(seq.CrcErrCt.load()), quint64(0));
        QCOMPARE(quint64(seq.ModErrCt.load()), sentOf[kUnservedRow].load());
        QVERIFY(sentOf[kUnservedRow].load() > 0);
        const LineStats::Counts c = channel.lineStats();
        QCOMPARE(c.requests, sent);
        QCOMPARE(c.exceptions, sentOf[kUnservedRow].load());
        QCOMPARE(c.timeouts, quint64(0));
        QVERIFY2(seq.OverlapErrCt.load() > 0 && c.silenceWaits > 0,
                 qPrintable(QStringLiteral("sent %1, overlaps %2, silence waits %3")
                                .arg(sent)
                                .arg(seq.OverlapErrCt.load())
                                .arg(c.silenceWaits)));
    }
};

QTEST_GUILESS_MAIN(TstSequenceStrictLine)
#include "tst_sequence_strictline.moc"
