// Framing by the silence: where a request ends and which frames broke the silence after an answer.
#include <QTest>

#include "sim/rtuframer.h"

using sim::LineOptions;
using sim::RtuFrame;
using sim::RtuFramer;

// Drives RtuFramer with made-up timestamps in nanoseconds instead of a clock, so that a case can
// sit exactly at the edge of a silence. Bytes go in through receive(), the drive's own answers are
// marked by answerStarted() and answerEnded(), and take() hands out the frames complete at the
// time it is given. A pending frame falls due one silence plus the arrival slack after its last
// bytes, and frameDueNs() tells that time. No framer is shared between tests.
Q_DECLARE_METATYPE(sim::LineOptions)

namespace {

// What comes before the frame under test.
enum class Before {
    RequestBytes,  // the first bytes of the same request, then the gap
    AnswerEnd,     // the drive's answer, over the gap before
    Answering      // the drive's answer, still queued or on the line
};

// The two parts join to one request; cutting it lets a gap fall inside the frame.
const QByteArray kHead = QByteArray::fromHex("0103");
const QByteArray kTail = QByteArray::fromHex("2111000198b6");

}  // namespace

// QFETCH and addColumn need the type registered, and the macro has to stand at global scope, after
// the enum is complete.
Q_DECLARE_METATYPE(Before)

class TestRtuFramer : public QObject {
    Q_OBJECT

  private slots:
    void silenceOfTheLine_data() {
        QTest::addColumn<LineOptions>("line");
        QTest::addColumn<qint64>("silenceNs");
        // Three and a half characters of start, data, parity and stop bits: 8N1 has 10 bits, so 35
        // bits at 1200 baud last 29.17 ms; 8N2 and 8E1 have 11, so 38.5 bits at 9600 baud last
        // 4.01 ms.
        QTest::newRow("1200 8N1") << LineOptions{1200, 'N', 8, 1} << qint64(29'166'666);
        QTest::newRow("9600 8N2") << LineOptions{9600, 'N', 8, 2} << qint64(4'010'416);
        QTest::newRow("19200 8E1") << LineOptions{19200, 'E', 8, 1} << qint64(2'005'207);
        // By the character rule 38400 baud would give about 0.91 ms; the faster lines use a fixed
        // 1.75 ms instead.
        QTest::newRow("38400 8N1, fixed") << LineOptions{38400, 'N', 8, 1} << qint64(1'750'000);
        QTest::newRow("115200 8N1, fixed") << LineOptions{115200, 'N', 8, 1} << qint64(1'750'000);
    }
    void silenceOfTheLine() {
        QFETCH(LineOptions, line);
        QFETCH(qint64, silenceNs);
        // Two nanoseconds of tolerance leave room for integer rounding.
        QVERIFY2(qAbs(sim::frameSilenceNs(line) - silenceNs) <= 2,
                 qPrintable(QString::number(sim::frameSilenceNs(line))));
    }

    // The gap is t3.5 × `silences` + `extraUs`; the bytes after it are the request's rest (kTail).
    void gaps_data() {
        QTest::addColumn<LineOptions>("line");
        QTest::addColumn<Before>("before");
        QTest::addColumn<double>("silences");
        QTest::addColumn<int>("extraUs");
        QTest::addColumn<int>("frames");
        QTest::addColumn<int>("violations");
        const struct {
            const char *name;
            LineOptions line;
        } lines[] = {{"9600 8N2", {9600, 'N', 8, 2}},
                     {"19200 8E1", {19200, 'E', 8, 1}},
                     {"115200 8N1", {115200, 'N', 8, 1}}};
        // Bytes of one request may arrive later than t3.5 by up to this slack and still belong
        // together, so those cases sit 50 µs to either side of it. The silence after an answer is
        // judged without the slack: t3.5 exactly is enough there.
        const int slackUs = int(RtuFramer::kArrivalSlackNs / 1000);
        const struct {
            const char *name;
            Before before;
            double silences;
            int extraUs;
            int frames;
            int violations;
        } cases[] = {
            {"chunks without a gap", Before::RequestBytes, 0, 0, 1, 0},
            {"chunks 1.5 characters apart", Before::RequestBytes, 1.5 / 3.5, 0, 1, 0},
            {"chunks a late read apart", Before::RequestBytes, 1, slackUs - 50, 1, 0},
            {"chunks a silence apart", Before::RequestBytes, 1, slackUs + 50, 2, 0},
            {"right after the answer", Before::AnswerEnd, 0, 0, 1, 1},
            {"just short of t3.5 after the answer", Before::AnswerEnd, 1, -50, 1, 1},
            {"t3.5 after the answer", Before::AnswerEnd, 1, 0, 1, 0},
            {"long after the answer", Before::AnswerEnd, 10, 0, 1, 0},
            {"while answering", Before::Answering, 0, 0, 1, 1},
        };
        for (const auto &l : lines)
            for (const auto &c : cases)
                QTest::addRow("%s, %s", l.name, c.name)
                    << l.line << c.before << c.silences << c.extraUs << c.frames << c.violations;
    }
    void gaps() {
        QFETCH(LineOptions, line);
        QFETCH(Before, before);
        QFETCH(double, silences);
        QFETCH(int, extraUs);
        QFETCH(int, frames);
        QFETCH(int, violations);
        RtuFramer framer(line);
        const qint64 t0 = 1'000'000'000;
        // For example, 9600 8N2 with one silence and -50 µs gives 4'010'416 - 50'000 = 3'960'416
        // ns, too short after an answer.
        const qint64 gap = qint64(double(framer.silenceNs()) * silences) + qint64(extraUs) * 1000;
        if (before == Before::RequestBytes) {
            framer.receive(kHead, t0);
            framer.receive(kTail, t0 + gap);
        } else {
            framer.answerStarted();
            // Without this call the answer counts as still running, which is the Answering case.
            if (before == Before::AnswerEnd) framer.answerEnded(t0);
            framer.receive(kHead + kTail, t0 + gap);
        }
        const qint64 quietFrom = t0 + gap + framer.silenceNs() + RtuFramer::kArrivalSlackNs;
        // One nanosecond early the last frame must still be held back. Only a first frame cut off
        // by the gap may come out: with two frames expected this returns one, otherwise none.
        QCOMPARE(framer.take(quietFrom - 1).size(), size_t(frames - 1));
        QCOMPARE(framer.frameDueNs(), quietFrom);
        const std::vector<RtuFrame> last = framer.take(quietFrom);
        QCOMPARE(last.size(), size_t(1));
        // -1 means that no frame is pending.
        QCOMPARE(framer.frameDueNs(), qint64(-1));
        QCOMPARE(last.front().bytes, frames == 1 ? kHead + kTail : kTail);
        QCOMPARE(int(last.front().violation), violations);
    }

    // The answer's silence is owed once: the frame after a violation, a silence later, is a request.
    void violationEndsWithItsSilence() {
        RtuFramer framer(LineOptions{9600, 'N', 8, 2});
        const qint64 t0 = 1'000'000'000;
        const qint64 quiet = framer.silenceNs() + RtuFramer::kArrivalSlackNs;
        framer.answerStarted();
        framer.answerEnded(t0);
        framer.receive(kHead + kTail, t0 + 1000);
        // Arrives exactly when the first frame falls due, so receive() itself has to close that
        // frame and start a new one; take() is not called in between.
        framer.receive(kHead + kTail, t0 + 1000 + quiet);
        const std::vector<RtuFrame> got = framer.take(t0 + 1000 + 2 * quiet);
        QCOMPARE(got.size(), size_t(2));
        QVERIFY(got[0].violation);
        QVERIFY(!got[1].violation);
    }

    void overlongFrameIsCutAndMarked() {
        RtuFramer framer;
        // Ten bytes too many in one chunk: they are dropped, not handed out as a second frame.
        framer.receive(QByteArray(RtuFramer::kMaxBytes + 10, '\x11'), 0);
        const std::vector<RtuFrame> got = framer.take(framer.frameDueNs());
        QCOMPARE(got.size(), size_t(1));
        QCOMPARE(got.front().bytes.size(), RtuFramer::kMaxBytes);
        QVERIFY(got.front().overrun);
    }
};

QTEST_GUILESS_MAIN(TestRtuFramer)
#include "tst_rtuframer.moc"
