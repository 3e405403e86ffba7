// Data files, CSV export and the recording files with their recovery.
#include <QtTest>

#include <sys/stat.h>

#include <mutex>

#include "scope/datfile.h"
#include "scope/datparts.h"
#include "scope/recorder.h"
#include "scope/samplestore.h"
#include "tests/core/fullvolume.h"
#include "tests/scope/diskgate.h"

namespace {

UWORD wordAt(const QByteArray &b, int offset) {
    return UWORD(quint8(b[offset]) | (quint8(b[offset + 1]) << 8));
}

// 100 samples at 100 ms on channels 1 (variable 0) and 3 (variable 16), the rest off.
DatRecording sample648() {
    DatRecording rec;
    rec.interval = 100;
    for (int k = 0; k < kScopeChannels; ++k) rec.chset.setIndex(k, UBYTE(k));
    rec.chset.BLCHENARY[0] = rec.chset.BLCHENARY[2] = true;
    rec.chset.setIndex(2, 16);
    for (int n = 0; n < 100; ++n) {
        rec.ch[0].push_back(UWORD(n));
        rec.ch[2].push_back(UWORD(0xFF00 + n));
        rec.status.push_back(n % 2 ? 0x0001 : 0x0000);
    }
    return rec;
}

// Bound of a wait for the recorder's writer: a few of its drains.
constexpr int kWriterWaitMs = int(10 * ScopeRecorder::kDrainEvery.count());

// The failures a recorder reported, from whichever thread met them.
struct Failures {
    std::mutex mutex;
    QStringList texts;
    RecordWriter::FailureHandler handler() {
        return [this](const QString &why) {
            std::lock_guard lock(mutex);
            texts << why;
        };
    }
    QStringList all() {
        std::lock_guard lock(mutex);
        return texts;
    }
};

std::array<UWORD, kRecordFiles> wordsOf(int n) {
    std::array<UWORD, kRecordFiles> w{};
    w.fill(UWORD(n));
    return w;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The words of recording file `n` in `dir`.
std::vector<UWORD> fileWords(const QString &dir, int n) {
    QFile f(ScopeRecorder::fileName(dir, n));
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray b = f.readAll();
    std::vector<UWORD> words;
    for (qsizetype i = 0; i + 1 < b.size(); i += 2) words.push_back(wordAt(b, int(i)));
    return words;
}

}  // namespace

class TstScopeFiles : public QObject {
    Q_OBJECT
  private slots:
    void the648ByteFile() {
        const QByteArray b = encodeDat(sample648()).bytes;
        QCOMPARE(b.size(), 648);
        const std::array<int, 8> counts = {100, 0, 100, 0, 0, 0, 0, 0};
        for (int k = 0; k < 8; ++k) QCOMPARE(int(wordAt(b, 2 * k)), counts[size_t(k)]);
        const std::array<int, 8> indexes = {0, 1, 16, 3, 4, 5, 6, 7};
        for (int k = 0; k < 8; ++k) QCOMPARE(int(wordAt(b, 16 + 2 * k)), indexes[size_t(k)]);
        QCOMPARE(int(wordAt(b, 32)), 100);
        QCOMPARE(int(wordAt(b, 34)), 100);
        QCOMPARE(b.mid(36, 12), QByteArray(12, '\0'));
        QCOMPARE(int(wordAt(b, 48)), 0);  // channel 1 block
        QCOMPARE(int(wordAt(b, 48 + 2 * 99)), 99);
        QCOMPARE(int(wordAt(b, 248)), 0xFF00);      // channel 3 block
        QCOMPARE(int(wordAt(b, 448 + 2)), 0x0001);  // status block
    }

    void loadShowsRecordedChannels() {
        const auto rec = decodeDat(encodeDat(sample648()).bytes, nullptr);
        QVERIFY(rec);
        SampleStore store;
        store.setRecording(*rec);
        for (int k = 0; k < 8; ++k) QCOMPARE(store.channelSet().BLCHENARY[size_t(k)], k == 0 || k == 2);
        QCOMPARE(store.count(0), 100);
        QCOMPARE(store.xOf(store.count(0) - 1), 9900.0);
        const QList<QPointF> pts = store.visiblePoints(2, 0, 9900, 1000);
        QCOMPARE(pts.size(), 100);
        QCOMPARE(pts[1].x() - pts[0].x(), 100.0);
        QCOMPARE(store.statusCount(), 100);
    }

    void oneSecondFile() {
        DatRecording rec = sample648();
        rec.interval = 1000;
        const auto back = decodeDat(encodeDat(rec).bytes, nullptr);
        QVERIFY(back);
        QCOMPARE(back->interval, UWORD(1000));
        SampleStore store;
        store.setRecording(*back);
        QCOMPARE(store.xOf(4), 4000.0);
    }

    void loadedValues_data() {
        QTest::addColumn<int>("variable");
        QTest::addColumn<double>("y");
        QTest::newRow("signed, 1 decimal") << 35 << -20.0;
        QTest::newRow("unsigned, 1 decimal") << 23 << 6533.6;
    }
    void loadedValues() {
        QFETCH(int, variable);
        QFETCH(double, y);
        DatRecording rec;
        rec.chset.BLCHENARY[0] = true;
        rec.chset.setIndex(0, UBYTE(variable));
        rec.ch[0] = {0xFF38};
        const auto back = decodeDat(encodeDat(rec).bytes, nullptr);
        QVERIFY(back);
        SampleStore store;
        store.setRecording(*back);
        QCOMPARE(store.plotted(0, 0).value(), y);
    }

    void refusals_data() {
        QTest::addColumn<QByteArray>("bytes");
        QByteArray good = encodeDat(sample648()).bytes;
        QTest::newRow("shorter than the header") << good.left(47);
        QTest::newRow("shorter than announced") << good.left(647);
        QByteArray badIndex = good;
        badIndex[16] = char(64);
        QTest::newRow("variable index 64") << badIndex;
        QByteArray zeroInterval = good;
        zeroInterval[32] = zeroInterval[33] = 0;
        QTest::newRow("interval 0") << zeroInterval;
    }
    void refusals() {
        QFETCH(QByteArray, bytes);
        QString error;
        QVERIFY(!decodeDat(bytes, &error));
        QVERIFY(!error.isEmpty());
    }

    void indexOfUnrecordedChannelIsNotChecked() {
        QByteArray b = encodeDat(sample648()).bytes;
        b[18] = char(200);  // channel 2, not recorded
        QVERIFY(decodeDat(b, nullptr));
    }

    void longRecordingKeepsTheMostRecent() {
        DatRecording rec;
        rec.chset.BLCHENARY[0] = true;
        for (int n = 0; n < 70000; ++n) {
            rec.ch[0].push_back(UWORD(n));
            rec.status.push_back(UWORD(n));
        }
        const DatEncoded enc = encodeDat(rec);
        QVERIFY(enc.truncated);
        const auto back = decodeDat(enc.bytes, nullptr);
        QVERIFY(back);
        QCOMPARE(back->ch[0].size(), size_t(kDatMaxSamples));
        QCOMPARE(back->ch[0].front(), UWORD(70000 - kDatMaxSamples));
        QCOMPARE(back->ch[0].back(), UWORD(69999 & 0xFFFF));
        QCOMPARE(back->status.front(), back->ch[0].front());
        QVERIFY(truncatedSaveMessage(rec).contains(QStringLiteral("65535")));
        QVERIFY(!encodeDat(sample648()).truncated);
    }

    void saveAndLoadThroughDisk() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.dat"));
        QString error;
        QVERIFY2(saveDat(path, sample648(), &error), qPrintable(error));
        QCOMPARE(QFileInfo(path).size(), 648);
        const auto back = loadDat(path, &error);
        QVERIFY(back);
        QCOMPARE(back->ch[2], sample648().ch[2]);
    }

    void failedSaveLeavesTheOldFileWhole() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.dat"));
        QVERIFY(writeFileAtomically(path, QByteArray("old"), nullptr));
        QString error;
        {
            FileSizeLimit limit(100);
            QVERIFY(!saveDat(path, sample648(), &error));
        }
        QVERIFY(!error.isEmpty());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
    }

    void csvColumns() {
        DatRecording rec = sample648();
        CsvGains gains;
        gains.perSample[0].assign(100, 2);
        const QList<QByteArray> lines = csvText(rec, gains).split('\n');
        const QString head = QString::fromUtf8(lines[0]).trimmed();
        QCOMPARE(head, QStringLiteral("time_ms,\"Ch1 Speed Reference (Hz) [Unsigned, 2 decimals, gain 2]\","
                                      "\"Ch3 Ia Instant Value (Amp) [Signed, 2 decimals, gain 1]\",status"));
        // Sample 5: channel 1 raw 5 × gain 2 = 0.10; channel 3 raw 0xFF05 signed = −2.51; status 0x0001.
        QCOMPARE(QString::fromUtf8(lines[6]).trimmed(), QStringLiteral("500,0.10,-2.51,0x0001"));
    }

    void recorderWritesLittleEndianWordsAndRecovers() {
        QTemporaryDir dir;
        const QString tmp = dir.filePath(QStringLiteral("dat/temp"));
        TChSet cs;
        cs.BLCHENARY[0] = cs.BLCHENARY[2] = true;
        cs.setIndex(2, 16);
        {
            ScopeRecorder rec(tmp);
            QString error;
            QVERIFY2(rec.start(cs, 1000, &error), qPrintable(error));
            for (int n = 0; n < 10; ++n)
                QVERIFY(rec.append({UWORD(0x0102 + n), 7, UWORD(n), 7, 7, 7, 7, 7, UWORD(0x0300 + n)}));
            QVERIFY(ScopeRecorder::interruptedRunPresent(tmp));
            QFile ch1(ScopeRecorder::fileName(tmp, 1));
            // The run is still open: what recover() sees is what has been flushed; the contract is
            // "at least once a second", so close to see everything.
            rec.close();
            QVERIFY(ch1.open(QIODevice::ReadOnly));
            QCOMPARE(ch1.read(4), QByteArray("\x02\x01\x03\x01", 4));
            QCOMPARE(QFileInfo(ScopeRecorder::fileName(tmp, 2)).size(), 0);  // disabled channel
            QCOMPARE(QFileInfo(ScopeRecorder::fileName(tmp, 9)).size(), 20);
        }
        QVERIFY(!ScopeRecorder::interruptedRunPresent(tmp));
        QString error;
        const auto rec = ScopeRecorder::recover(tmp, &error);
        QVERIFY2(rec, qPrintable(error));
        QCOMPARE(rec->interval, UWORD(1000));
        QVERIFY(rec->chset.BLCHENARY[2] && !rec->chset.BLCHENARY[1]);
        QCOMPARE(rec->chset.UBSTAIDXARY[2], UBYTE(16));
        QCOMPARE(rec->ch[2].back(), UWORD(9));
        QCOMPARE(rec->status.size(), size_t(10));
    }

    void recoverAfterACrash() {
        // A run killed before Stop: files as the crash left them, the last word cut in half.
        QTemporaryDir dir;
        const QString tmp = dir.path();
        TChSet cs;
        cs.BLCHENARY[1] = true;
        cs.setIndex(1, 23);
        {
            ScopeRecorder rec(tmp);
            QVERIFY(rec.start(cs, 100, nullptr));
        }
        // Simulated crash: rewrite RunInfo's state as the running program left it, files by hand.
        QVERIFY(
            writeFileAtomically(ScopeRecorder::runInfoName(tmp),
                                "[Run]\nState=running\nEnabled=0,1,0,0,0,0,0,0\nIndexes=0,23,2,3,4,5,6,7\n"
                                "Interval=100\n",
                                nullptr));
        QVERIFY(writeFileAtomically(ScopeRecorder::fileName(tmp, 2), QByteArray("\x10\x00\x20\x00\x30", 5),
                                    nullptr));
        QVERIFY(
            writeFileAtomically(ScopeRecorder::fileName(tmp, 9), QByteArray("\x01\x00\x01\x00", 4), nullptr));
        QVERIFY(ScopeRecorder::interruptedRunPresent(tmp));
        QString error;
        const auto rec = ScopeRecorder::recover(tmp, &error);
        QVERIFY2(rec, qPrintable(error));
        QCOMPARE(rec->ch[1], (std::vector<UWORD>{0x10, 0x20}));
        QCOMPARE(encodeDat(*rec).bytes.size(), 48 + 4 + 4);
        QVERIFY(ScopeRecorder::markRecovered(tmp, &error));
        QVERIFY(!ScopeRecorder::interruptedRunPresent(tmp));
    }

    // RunInfo.ini as a user might have edited it, or as a crash cut it: anything that is not the
    // program's own is refused with the reason, never mapped to variable 0 or a disabled channel.
    void recoverRefusesADamagedRunInfo_data() {
        QTest::addColumn<QByteArray>("info");
        QTest::addColumn<QString>("reason");
        const QByteArray good = "Enabled=1,0,0,0,0,0,0,0\nIndexes=0,1,2,3,4,5,6,7\nInterval=100\n";
        QTest::newRow("index not a number") << QByteArray(good).replace("0,1,2", "x,1,2") << "Indexes";
        QTest::newRow("index 64") << QByteArray(good).replace("0,1,2", "64,1,2") << "Indexes";
        QTest::newRow("seven indexes") << QByteArray(good).replace("0,1,2,", "0,1,") << "Indexes";
        QTest::newRow("flag not a number") << QByteArray(good).replace("1,0,0", "yes,0,0") << "Enabled";
        QTest::newRow("flag 2") << QByteArray(good).replace("1,0,0", "2,0,0") << "Enabled";
        QTest::newRow("interval not a number") << QByteArray(good).replace("=100", "=1s") << "Interval";
        QTest::newRow("interval 0") << QByteArray(good).replace("=100", "=0") << "Interval";
    }
    void recoverRefusesADamagedRunInfo() {
        QFETCH(QByteArray, info);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QVERIFY(writeFileAtomically(ScopeRecorder::runInfoName(dir.path()), "[Run]\nState=running\n" + info,
                                    nullptr));
        for (int n = 1; n <= kRecordFiles; ++n)
            QVERIFY(
                writeFileAtomically(ScopeRecorder::fileName(dir.path(), n), QByteArray(4, '\1'), nullptr));
        QString error;
        QVERIFY(!ScopeRecorder::recover(dir.path(), &error));
        QVERIFY2(error.contains(QStringLiteral("RunInfo.ini")) && error.contains(reason), qPrintable(error));
    }

    // A run longer than a data file holds, cut short at 10 ms: recovery reads every sample (the words
    // the crash cut in half dropped) and saves them as consecutive parts.
    void recoverReadsAllOfALongRun() {
        QTemporaryDir dir;
        QVERIFY(writeFileAtomically(ScopeRecorder::runInfoName(dir.path()),
                                    "[Run]\nState=running\nEnabled=1,0,0,0,0,0,0,0\nIndexes=5,1,2,3,4,5,6,7\n"
                                    "Interval=10\n",
                                    nullptr));
        constexpr int kWords = 3 * kDatMaxSamples + 10;
        QByteArray words(2 * kWords + 1, '\0');  // and half a word the crash cut
        for (int n = 0; n < kWords; ++n) {
            words[2 * n] = char(n & 0xFF);
            words[2 * n + 1] = char((n >> 8) & 0xFF);
        }
        QVERIFY(writeFileAtomically(ScopeRecorder::fileName(dir.path(), 1), words, nullptr));
        QVERIFY(writeFileAtomically(ScopeRecorder::fileName(dir.path(), 9), words.left(2 * kWords), nullptr));
        QString error;
        qint64 recorded = 0;
        const auto rec = ScopeRecorder::recover(dir.path(), &error, &recorded);
        QVERIFY2(rec, qPrintable(error));
        QCOMPARE(recorded, qint64(kWords));
        QCOMPARE(rec->interval, UWORD(10));
        QCOMPARE(rec->ch[0].size(), size_t(kWords));
        QCOMPARE(rec->ch[0].back(), UWORD((kWords - 1) & 0xFFFF));
        QStringList written;
        QVERIFY2(saveDatParts(dir.filePath(QStringLiteral("crash.dat")), *rec, &error, &written),
                 qPrintable(error));
        QCOMPARE(written.size(), 4);
        const auto back = loadDatParts(datPartFiles(written[0]), &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->ch[0], rec->ch[0]);
        QCOMPARE(back->status, rec->status);
    }

    // At 10 ms the recording files trail the run by at most the writer's drain period: what a crash
    // would leave is readable while the run is still open.
    void recoverWhileRunningAtTenMs() {
        QTemporaryDir dir;
        TChSet cs;
        cs.BLCHENARY[0] = true;
        ScopeRecorder rec(dir.path());
        QString error;
        QVERIFY2(rec.start(cs, 10, &error), qPrintable(error));
        constexpr int kSamples = 500;  // 5 s of samples
        for (int n = 0; n < kSamples; ++n) QVERIFY(rec.append(wordsOf(n)));
        QVERIFY(ScopeRecorder::interruptedRunPresent(dir.path()));
        std::optional<DatRecording> seen;
        QTRY_VERIFY_WITH_TIMEOUT(
            (seen = ScopeRecorder::recover(dir.path(), &error)) && seen->status.size() == kSamples,
            kWriterWaitMs);
        QCOMPARE(seen->interval, UWORD(10));
        QCOMPARE(seen->ch[0].size(), size_t(kSamples));
        QCOMPARE(seen->ch[0].back(), wordsOf(kSamples - 1)[0]);
        QVERIFY(rec.close());
    }

    // A recording longer than a data file holds is saved as parts, each a .dat file of its own, under
    // names that overwrite nothing; the parts export as one CSV with every sample at n × interval.
    void splitRecordingExportsEverySample() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.dat"));
        // A part name already in use (an earlier recording's) moves the whole set to new names.
        QVERIFY(writeFileAtomically(dir.filePath(QStringLiteral("run.part2.dat")),
                                    encodeDat(sample648()).bytes, nullptr));
        DatRecording rec;
        rec.interval = 10;
        rec.chset.BLCHENARY[0] = rec.chset.BLCHENARY[2] = true;
        rec.chset.setIndex(2, 16);
        const int total = 2 * kDatMaxSamples + 7;
        for (int n = 0; n < total; ++n) {
            rec.ch[0].push_back(UWORD(n));
            rec.ch[2].push_back(UWORD(~n));
            rec.status.push_back(UWORD(n % 2));
        }
        QString error;
        QStringList written;
        QVERIFY2(saveDatParts(path, rec, &error, &written), qPrintable(error));
        QCOMPARE(written, (QStringList{dir.filePath(QStringLiteral("run-2.part1.dat")),
                                       dir.filePath(QStringLiteral("run-2.part2.dat")),
                                       dir.filePath(QStringLiteral("run-2.part3.dat"))}));
        QVERIFY(!QFileInfo::exists(path));
        QCOMPARE(loadDat(dir.filePath(QStringLiteral("run.part2.dat")), &error)->interval, UWORD(100));
        const std::vector<int> sizes = {kDatMaxSamples, kDatMaxSamples, 7};
        for (int i = 0; i < 3; ++i) {
            const auto part = loadDat(written[i], &error);
            QVERIFY2(part, qPrintable(error));
            QCOMPARE(part->ch[2].size(), size_t(sizes[size_t(i)]));
            QCOMPARE(part->ch[0].front(), UWORD(i * kDatMaxSamples));
        }
        QVERIFY(partsSavedMessage(rec, written).contains(QStringLiteral("run-2.part3.dat")));
        QCOMPARE(datPartFiles(written[0]), written);
        const auto all = loadDatParts(datPartFiles(written[0]), &error);
        QVERIFY2(all, qPrintable(error));
        const QList<QByteArray> lines = csvText(*all).trimmed().split('\n');
        QCOMPARE(lines.size(), total + 1);
        QVERIFY(lines[1].startsWith("0,"));
        QVERIFY2(lines.back().startsWith(QByteArray::number(qint64(total - 1) * 10) + ','),
                 lines.back().constData());
        // Parts of different recordings are not joined.
        const auto other = loadDatParts({written[0], dir.filePath(QStringLiteral("run.part2.dat"))}, &error);
        QVERIFY(!other);
        QVERIFY2(error.contains(QStringLiteral("Part 2")), qPrintable(error));
    }

    // A recording that fits stays one file under the chosen name.
    void shortRecordingIsOneFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("one.dat"));
        QStringList written;
        QVERIFY(saveDatParts(path, sample648(), nullptr, &written));
        QCOMPARE(written, QStringList{path});
        QCOMPARE(QFileInfo(path).size(), 648);
        QCOMPARE(datPartFiles(path), QStringList{path});
    }

    // A recording file that is a FIFO or a device is refused when the run starts, without blocking,
    // and left as it is.
    void runRefusesRecordingFilesThatAreNotFiles_data() {
        QTest::addColumn<bool>("fifo");
        QTest::newRow("FIFO") << true;
        QTest::newRow("link to a device") << false;
    }
    void runRefusesRecordingFilesThatAreNotFiles() {
        QFETCH(bool, fifo);
        QTemporaryDir dir;
        const QString ch3 = ScopeRecorder::fileName(dir.path(), 3);
        if (fifo)
            QCOMPARE(::mkfifo(QFile::encodeName(ch3).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), ch3));
        ScopeRecorder rec(dir.path());
        QString error;
        QVERIFY(!rec.start(TChSet::defaults(), 100, &error));
        QVERIFY2(error.contains(ch3), qPrintable(error));
        QVERIFY(!rec.isOpen());
        const QFileInfo after(ch3);
        QVERIFY(fifo ? !after.isSymLink() && !after.isFile() : after.isSymLink());
    }

    // Something planted among the recording files (a link to someone else's file, a FIFO, a link to a
    // device) is refused when a run starts, before any file is touched: the previous run's files keep
    // their samples, and what a link points to is neither emptied nor rewritten.
    void runTouchesNothingOverAPlantedFile_data() {
        QTest::addColumn<QString>("planted");  // in the recording folder
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("channel file, link to a file") << "Ch1Dat.tmp"
                                                      << "link"
                                                      << "is a symbolic link to";
        QTest::newRow("status file, link to a file") << "Ch9Dat.tmp"
                                                     << "link"
                                                     << "is a symbolic link to";
        QTest::newRow("RunInfo.ini, link to a file") << "RunInfo.ini"
                                                     << "link"
                                                     << "is a symbolic link to";
        QTest::newRow("channel file, FIFO") << "Ch3Dat.tmp"
                                            << "fifo"
                                            << "is a FIFO";
        QTest::newRow("RunInfo.ini, FIFO") << "RunInfo.ini"
                                           << "fifo"
                                           << "is a FIFO";
        QTest::newRow("status file, link to a device") << "Ch9Dat.tmp"
                                                       << "device"
                                                       << "is a character device";
    }
    void runTouchesNothingOverAPlantedFile() {
        QFETCH(QString, planted);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString rdir = dir.filePath(QStringLiteral("temp"));
        {
            ScopeRecorder previous(rdir);
            QVERIFY(previous.start(TChSet::defaults(), 100, nullptr));
            for (int n = 0; n < 3; ++n) QVERIFY(previous.append(wordsOf(n)));
            QVERIFY(previous.close());
        }
        const QString target = dir.filePath(QStringLiteral("someone-elses.conf"));
        QVERIFY(writeFileAtomically(target, "keep=1\n", nullptr));
        const QString at = QDir(rdir).filePath(planted);
        QVERIFY(QFile::remove(at));
        if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(target, at));
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(at).constData(), 0600), 0);
        else
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), at));
        QMap<QString, QByteArray> before;
        for (const QString &f : ScopeRecorder::folderFiles(rdir))
            if (QFileInfo(f).isFile() && !QFileInfo(f).isSymLink()) before[f] = readAll(f);

        ScopeRecorder rec(rdir);
        QString error;
        QVERIFY(!rec.start(TChSet::defaults(), 100, &error));
        QVERIFY2(error.contains(at) && error.contains(reason), qPrintable(error));
        QVERIFY(!rec.isOpen());
        for (auto it = before.cbegin(); it != before.cend(); ++it) QCOMPARE(readAll(it.key()), it.value());
        QCOMPARE(before.size(), qsizetype(ScopeRecorder::folderFiles(rdir).size() - 1));
        QCOMPARE(readAll(target), QByteArray("keep=1\n"));
        QCOMPARE(QFileInfo(at).isSymLink(), kind != QLatin1String("fifo"));
        // Recovery reads through no link either.
        if (kind == QLatin1String("link")) {
            QVERIFY(!ScopeRecorder::recover(rdir, &error));
            QVERIFY2(error.contains(at) && error.contains(reason), qPrintable(error));
            if (planted == QLatin1String("RunInfo.ini")) QVERIFY(!ScopeRecorder::markRecovered(rdir, &error));
            QCOMPARE(readAll(target), QByteArray("keep=1\n"));
        }
    }

    // The files of a run that was cut short (a crash: RunInfo.ini still says running) and never saved
    // are not recorded over: start() says so until the run is recovered or marked as dealt with. A run
    // cut short before its first sample holds nothing to lose, and a run of the recorder's own is its
    // caller's to keep or drop.
    void newRunDoesNotReplaceAnUnsavedRun_data() {
        QTest::addColumn<int>("samples");
        QTest::addColumn<bool>("ownRun");
        QTest::addColumn<bool>("refused");
        QTest::newRow("crash with samples") << 5 << false << true;
        QTest::newRow("crash before the first sample") << 0 << false << false;
        QTest::newRow("own run left as running") << 5 << true << false;
    }
    void newRunDoesNotReplaceAnUnsavedRun() {
        QFETCH(int, samples);
        QFETCH(bool, ownRun);
        QFETCH(bool, refused);
        QTemporaryDir dir;
        TChSet cs;
        cs.BLCHENARY[1] = true;
        auto rec = std::make_unique<ScopeRecorder>(dir.path());
        QVERIFY(rec->start(cs, 100, nullptr));
        for (int n = 0; n < samples; ++n) QVERIFY(rec->append(wordsOf(n)));
        QVERIFY(rec->close());
        if (!ownRun) rec = std::make_unique<ScopeRecorder>(dir.path());  // the next program start
        // RunInfo's state as a program killed during the run leaves it.
        QVERIFY(writeFileAtomically(ScopeRecorder::runInfoName(dir.path()),
                                    "[Run]\nState=running\nEnabled=0,1,0,0,0,0,0,0\nIndexes=0,1,2,3,4,5,6,7\n"
                                    "Interval=100\n",
                                    nullptr));
        QCOMPARE(ScopeRecorder::unsavedSamples(dir.path()), qint64(samples));
        QString error;
        const ScopeRecorder::StartOutcome started = rec->start(cs, 100, &error);
        if (!refused) {
            QVERIFY2(started, qPrintable(error));
            QVERIFY(rec->close());
            return;
        }
        QCOMPARE(started.result, ScopeRecorder::StartOutcome::UnsavedRun);
        QVERIFY2(error.contains(dir.path()) && error.contains(QStringLiteral("%1 samples").arg(samples)) &&
                     error.contains(QStringLiteral("never saved")),
                 qPrintable(error));
        QVERIFY(!rec->isOpen());
        QCOMPARE(fileWords(dir.path(), 2).size(), size_t(samples));
        QVERIFY(ScopeRecorder::interruptedRunPresent(dir.path()));
        QVERIFY(ScopeRecorder::markRecovered(dir.path(), &error));
        QCOMPARE(ScopeRecorder::unsavedSamples(dir.path()), qint64(0));
        QVERIFY2(rec->start(cs, 100, &error), qPrintable(error));
        QVERIFY(rec->close());
    }

    // A recording on disk read piece by piece gives what reading it whole gives: the parts of a saved
    // recording (blocks of different lengths across the parts) and the recording folder, saved as
    // parts and as CSV.
    void recordingOnDiskReadPieceByPiece() {
        QTemporaryDir dir;
        DatRecording rec;
        rec.interval = 20;
        rec.chset.BLCHENARY[0] = rec.chset.BLCHENARY[5] = true;
        rec.chset.setIndex(0, 35);  // signed, 1 decimal
        rec.chset.setIndex(5, 16);
        const int total = 2 * kDatMaxSamples + 11;
        for (int n = 0; n < total; ++n) {
            rec.ch[0].push_back(UWORD(n * 3));
            if (n < total - 5) rec.ch[5].push_back(UWORD(~n));
            if (n < total - 2) rec.status.push_back(UWORD(n % 3));
        }
        QString error;
        QStringList written;
        QVERIFY2(saveDatParts(dir.filePath(QStringLiteral("in.dat")), rec, &error, &written),
                 qPrintable(error));
        QCOMPARE(written.size(), 3);
        const auto source = openDatParts(written, &error);
        QVERIFY2(source, qPrintable(error));
        QCOMPARE(source->samples(), qint64(total));
        const auto whole = source->slice(0, total, &error);
        QVERIFY2(whole, qPrintable(error));
        QVERIFY(whole->ch == rec.ch && whole->status == rec.status);
        const auto middle = source->slice(kDatMaxSamples - 3, 10, &error);
        QVERIFY2(middle, qPrintable(error));
        QCOMPARE(middle->ch[0], std::vector<UWORD>(rec.ch[0].begin() + kDatMaxSamples - 3,
                                                   rec.ch[0].begin() + kDatMaxSamples + 7));
        const QString csv = dir.filePath(QStringLiteral("out.csv"));
        QVERIFY2(saveCsv(csv, *source, &error), qPrintable(error));
        QCOMPARE(readAll(csv), csvText(rec));
        QStringList again;
        QVERIFY2(saveDatParts(dir.filePath(QStringLiteral("again.dat")), *source, &error, &again),
                 qPrintable(error));
        QCOMPARE(again.size(), 3);
        for (int i = 0; i < 3; ++i) QCOMPARE(readAll(again[i]), readAll(written[i]));
        // Parts of other recordings are refused as loadDatParts refuses them.
        QVERIFY(writeFileAtomically(dir.filePath(QStringLiteral("other.dat")), encodeDat(sample648()).bytes,
                                    nullptr));
        QVERIFY(!openDatParts({written[0], dir.filePath(QStringLiteral("other.dat"))}, &error));
        QVERIFY2(error.contains(QStringLiteral("Part 2")), qPrintable(error));
        // A part cut short after it was opened is said, not read past.
        QVERIFY(QFile::resize(written[1], kDatHeaderBytes + 10));
        QVERIFY(!source->slice(0, total, &error));
        QVERIFY2(error.contains(written[1]), qPrintable(error));

        // The recording folder: the same recording through recover() and piece by piece.
        const QString rdir = dir.filePath(QStringLiteral("temp"));
        {
            ScopeRecorder recorder(rdir);
            QVERIFY(recorder.start(rec.chset, rec.interval, nullptr));
            for (int n = 0; n < 1000; ++n)
                QVERIFY(recorder.append({UWORD(n), 0, 0, 0, 0, UWORD(7 * n), 0, 0, UWORD(n % 3)}));
            QVERIFY(recorder.close());
        }
        const auto recovered = ScopeRecorder::recover(rdir, &error);
        QVERIFY2(recovered, qPrintable(error));
        const auto folder = ScopeRecorder::recoverSource(rdir, &error);
        QVERIFY2(folder, qPrintable(error));
        QVERIFY2(saveCsv(csv, *folder, &error), qPrintable(error));
        QCOMPARE(readAll(csv), csvText(*recovered));
    }

    void runCannotCreateFiles() {
        QTemporaryDir dir;
        const QString blocker = dir.filePath(QStringLiteral("dat"));
        QVERIFY(writeFileAtomically(blocker, "not a folder", nullptr));
        ScopeRecorder rec(blocker + QStringLiteral("/temp"));
        QString error;
        QVERIFY(!rec.start(TChSet::defaults(), 100, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!rec.isOpen());
    }

    // A write that fails (here: past the file-size limit, as on a full disk) ends the recording: the
    // failure names the file and the system's reason, is reported once, and close() returns it.
    void recorderReportsAFailedWrite() {
        QTemporaryDir dir;
        Failures failures;
        ScopeRecorder rec(dir.path());
        rec.setFailureHandler(failures.handler());
        QVERIFY(rec.start(TChSet::defaults(), 100, nullptr));
        FileResult closed;
        {
            FileSizeLimit limit(64);
            QVERIFY(limit.ok());
            for (int n = 0; n < 100; ++n) rec.append(wordsOf(n));
            closed = rec.close();
        }
        QVERIFY(!closed);
        QVERIFY2(closed.message.contains(ScopeRecorder::fileName(dir.path(), 1)) &&
                     closed.message.contains(QStringLiteral("File too large")),
                 qPrintable(closed.message));
        QCOMPARE(failures.all(), QStringList{closed.message});
        QCOMPARE(rec.error(), closed.message);
    }

    // The disk holds the words up: append() still returns at once and keeps every word, up to
    // kBacklog of the run; the next sample is a failure, reported once, and the words held still
    // reach the files when the disk lets go.
    void recorderBuffersWhileTheDiskHoldsUp() {
        QTemporaryDir dir;
        Failures failures;
        auto gate = std::make_shared<DiskGate>();
        ScopeRecorder rec(dir.path());
        rec.setFailureHandler(failures.handler());
        rec.setDrainHook(DiskGate::hook(gate));
        constexpr UWORD kInterval = 10000;
        const int capacity = int(ScopeRecorder::kBacklog / std::chrono::milliseconds(kInterval)) + 1;
        QVERIFY(rec.start(TChSet::defaults(), kInterval, nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(gate->holding(), kWriterWaitMs);
        for (int n = 0; n < capacity; ++n) QVERIFY(rec.append(wordsOf(n)));
        QVERIFY(failures.all().isEmpty());
        QVERIFY(!rec.append(wordsOf(capacity)));
        QVERIFY(!rec.append(wordsOf(capacity + 1)));
        QCOMPARE(failures.all().size(), 1);
        QVERIFY2(failures.all().first().contains(dir.path()), qPrintable(failures.all().first()));
        gate->open();
        const FileResult closed = rec.close();
        QCOMPARE(closed.message, failures.all().first());
        std::vector<UWORD> expected;
        for (int n = 0; n < capacity; ++n) expected.push_back(UWORD(n));
        for (int file = 1; file <= kRecordFiles; ++file) QCOMPARE(fileWords(dir.path(), file), expected);
    }

    // A disk that does not answer at all does not hold close() (Stop) for longer than its bound: the
    // writer is left to finish on its own, the run stays offered for recovery until it has, and no
    // new run writes over its files meanwhile.
    void closeLeavesAHungDiskBehind() {
        QTemporaryDir dir;
        auto gate = std::make_shared<DiskGate>();
        ScopeRecorder rec(dir.path());
        rec.setDrainHook(DiskGate::hook(gate));
        QVERIFY(rec.start(TChSet::defaults(), 100, nullptr));
        QTRY_VERIFY_WITH_TIMEOUT(gate->holding(), kWriterWaitMs);
        for (int n = 0; n < 3; ++n) QVERIFY(rec.append(wordsOf(n)));
        const FileResult closed = rec.close(ScopeRecorder::kDrainEvery);
        QVERIFY(!closed);
        QVERIFY2(closed.message.contains(QStringLiteral("does not answer")), qPrintable(closed.message));
        QVERIFY(!rec.isOpen());
        QVERIFY(ScopeRecorder::interruptedRunPresent(dir.path()));
        QString error;
        QVERIFY(!rec.start(TChSet::defaults(), 100, &error));
        QVERIFY2(error.contains(QStringLiteral("still being written")), qPrintable(error));

        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(!ScopeRecorder::interruptedRunPresent(dir.path()), kWriterWaitMs);
        QCOMPARE(fileWords(dir.path(), kRecordFiles), (std::vector<UWORD>{0, 1, 2}));
        QTRY_VERIFY_WITH_TIMEOUT(rec.start(TChSet::defaults(), 100, &error), kWriterWaitMs);
        QVERIFY(rec.close());
    }
};

QTEST_MAIN(TstScopeFiles)
#include "tst_scope_files.moc"
