// Value texts, lamps, gain rule, cursor readouts and the chart's view of the sample store.
#include <QtTest>

#include "scope/cursors.h"
#include "scope/samplestore.h"
#include "scope/scopeformat.h"

namespace {

// A live run of `n` samples at `itv` ms on channel 1 (monitor variable `idx`) with the given raw words
// and gain, status word 0x0001 at even samples and 0x0302 at odd ones.
void fillRun(SampleStore &store, UBYTE idx, UWORD itv, const std::vector<UWORD> &words, UBYTE gain = 1) {
    // Only index 0 is switched on here, which is channel 1 to the user. A store can be filled
    // again: reset drops the earlier run and its gains, so peakPeakReadout can call this twice on
    // one store.
    TChSet cs;
    cs.BLCHENARY[0] = true;
    cs.setIndex(0, idx);
    store.reset(SampleStore::Mode::Live, cs, itv);
    for (size_t n = 0; n < words.size(); ++n) {
        // Value-initialised, so the channels that are off get 0 rather than stray memory. The
        // array has one slot more than there are channels because the status word travels in it
        // too, at kStatusSeries.
        std::array<UWORD, kScopeChannels + 1> w{};
        w[0] = words[n];
        w[kStatusSeries] = n % 2 ? 0x0302 : 0x0001;
        std::array<UBYTE, kScopeChannels> g{};
        g.fill(gain);
        store.append(w, g);
    }
}

// Channel 0's points for a chart `columns` wide, by a scan of every sample in each column.
QList<QPointF> plainScan(const SampleStore &store, double x0, double x1, int columns) {
    // One bucket covers three pixel columns, and the max keeps at least one bucket, so perColumn
    // never divides by zero. For example 640 columns give 213 buckets.
    const int buckets = std::max(columns, 3) / 3;
    const qint64 count = store.count(0);
    const double itv = store.interval();
    // One sample beyond each window edge is taken in, then held to the run. With x0 = 12345 and 10
    // ms, floor gives 1234 and first is 1233. The store must hold at least one sample, since
    // std::clamp needs its low bound not above its high one.
    const qint64 first = std::clamp<qint64>(qint64(std::floor(x0 / itv)) - 1, 0, count - 1);
    const qint64 last = std::clamp<qint64>(qint64(std::ceil(x1 / itv)) + 1, 0, count - 1);
    QList<QPointF> out;
    const double perColumn = (x1 - x0) / buckets;
    qint64 i = first;
    // Bucket 0 ends at x0 and so holds just the samples left of the window. Buckets 1 to `buckets`
    // split the window itself, and the one after them takes what is left up to `last`.
    for (int c = 0; c <= buckets + 1 && i <= last; ++c) {
        // The end is exclusive, and ceil makes it the first sample at or after the bucket's right
        // edge. For x0 = 12345 at 10 ms, bucket 0 ends at 1235, so sample 1234 (12340 ms) still
        // belongs to it.
        const qint64 end =
            c > buckets ? last + 1 : std::min(last + 1, qint64(std::ceil((x0 + c * perColumn) / itv)));
        // A bucket narrower than the sample interval may hold no sample. It adds no point and
        // leaves i alone, so the next bucket starts at the same sample.
        if (end <= i) continue;
        // Strict comparisons below leave the first of equal samples in place. That tie rule
        // decides which x is drawn, so visiblePoints has to follow it to match.
        qint64 minAt = i, maxAt = i;
        for (qint64 j = i + 1; j < end; ++j) {
            if (*store.scaled(0, int(j)) < *store.scaled(0, int(minAt))) minAt = j;
            if (*store.scaled(0, int(j)) > *store.scaled(0, int(maxAt))) maxAt = j;
        }
        // The two extremes go out in time order, so the line never runs backwards. In a flat
        // bucket both indexes are the same, and the check on the last x drops the second copy.
        for (qint64 at : {std::min(minAt, maxAt), std::max(minAt, maxAt)})
            if (out.isEmpty() || out.last().x() != double(at) * itv)
                out.append(QPointF(double(at) * itv, *store.plotted(0, int(at))));
        i = end;
    }
    return out;
}

}  // namespace

// Qt Test runs each private slot as a test, and a slot ending in _data supplies the rows for the
// test of the same name. Each test builds its own store or lamp state, so none depends on the
// order they run in.
class TstScopeDisplay : public QObject {
    Q_OBJECT
  private slots:
    // The same word 0xFFF6 appears under two sign classes: as signed it is -10 and reads -0.10, as
    // unsigned it is 65526 and reads 655.26. Columns are int because the test does the narrowing
    // casts.
    void formatDat_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("dot");
        QTest::addColumn<QString>("text");
        QTest::newRow("hex") << 0x00FF << 0 << 0 << "0x00FF";
        QTest::newRow("signed 2 dec") << 0xFFF6 << 1 << 2 << "-0.10";
        QTest::newRow("unsigned 2 dec") << 0xFFF6 << 2 << 2 << "655.26";
        QTest::newRow("signed min") << 0x8000 << 1 << 0 << "-32768";
        QTest::newRow("unsigned plain") << 1234 << 2 << 0 << "1234";
        QTest::newRow("3 decimals") << 5 << 1 << 3 << "0.005";
        QTest::newRow("unknown sign reads signed") << 0xFFFF << 7 << 0 << "-1";
    }
    void formatDat() {
        QFETCH(int, word);
        QFETCH(int, sign);
        QFETCH(int, dot);
        QFETCH(QString, text);
        QCOMPARE(FormatDat(UWORD(word), UBYTE(sign), UBYTE(dot)), text);
    }

    // The drive's own displays divide as 32-bit floats; the exact decimal text is the same for every
    // word, sign class and number of decimals.
    void formatDatEqualsTheDrivesFloatQuotient() {
        // Sign class 0 is left out because it prints hexadecimal and has no quotient to compare.
        // The rest is exhaustive: 2 classes × 4 decimal counts × 65536 words.
        for (int sign : {1, 2})
            for (int dot = 0; dot <= 3; ++dot)
                for (int word = 0; word <= 0xFFFF; ++word) {
                    // The cast to SWORD turns 0xFFF6 into -10, while the unsigned class keeps
                    // 65526. Both ranges fit a 32-bit float exactly, so the only rounding before
                    // printing is in the division.
                    const qint32 v = sign == 2 ? qint32(word) : qint32(SWORD(word));
                    const float scale = dot == 0 ? 1.0f : dot == 1 ? 10.0f : dot == 2 ? 100.0f : 1000.0f;
                    const QString drive = QString::asprintf("%.*f", dot, double(float(v) / scale));
                    // A plain comparison keeps the half million passes cheap, and the message is
                    // built only on a mismatch. QFAIL returns from the test, so the first
                    // differing word is the one reported.
                    if (FormatDat(UWORD(word), UBYTE(sign), UBYTE(dot)) != drive)
                        QFAIL(qPrintable(QStringLiteral("word 0x%1 sign %2 dot %3: %4 against %5")
                                             .arg(word, 4, 16, QLatin1Char('0'))
                                             .arg(sign)
                                             .arg(dot)
                                             .arg(FormatDat(UWORD(word), UBYTE(sign), UBYTE(dot)), drive)));
                }
    }

    // Values are 64-bit because a word times its gain can leave 16 bits. Cut to a word, 70000
    // would read 70000 - 65536 = 4464. The signed row is -32768 × 127 = -4161536, which two
    // decimals show as -41615.36.
    void formatReadoutBeyond16Bits_data() {
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("sign");
        QTest::addColumn<int>("dot");
        QTest::addColumn<QString>("text");
        QTest::newRow("70000 unsigned, not 4464") << qint64(70000) << 2 << 0 << "70000";
        QTest::newRow("gain 127 on signed -32768") << qint64(-32768) * 127 << 1 << 2 << "-41615.36";
        QTest::newRow("inside range as FormatDat") << qint64(-10) << 1 << 2 << "-0.10";
        QTest::newRow("hex beyond") << qint64(0x1FFFE) << 0 << 0 << "0x1FFFE";
    }
    void formatReadoutBeyond16Bits() {
        QFETCH(qint64, value);
        QFETCH(int, sign);
        QFETCH(int, dot);
        QFETCH(QString, text);
        QCOMPARE(formatReadout(value, UBYTE(sign), UBYTE(dot)), text);
    }

    void signAndDecimalsFromTable() {
        QCOMPARE(GetSignIdx(5), UBYTE(0));   // Error-Warn Code: hex
        QCOMPARE(GetSignIdx(16), UBYTE(1));  // Ia: signed
        QCOMPARE(GetSignIdx(0), UBYTE(2));   // Speed Reference: unsigned
        QCOMPARE(GetDot(0), UBYTE(2));
        QCOMPARE(GetDot(23), UBYTE(1));
        // By default channel k shows variable k. UBSIGNARY holds a copy of the table's sign class,
        // so it has to stay in step with the chosen index.
        const TChSet d = TChSet::defaults();
        for (int k = 0; k < kScopeChannels; ++k) {
            QVERIFY(d.BLCHENARY[size_t(k)]);
            QCOMPARE(d.UBSTAIDXARY[size_t(k)], UBYTE(k));
            QCOMPARE(d.UBSIGNARY[size_t(k)], GetSignIdx(UBYTE(k)));
        }
    }

    // Each word lights one lamp of the Run/Stop pair and one of the Fwd/Rev pair. 0x0302 has bits
    // 1, 8 and 9 set and bit 0 clear, hence Stop rather than Run, with Rev, Error and Warn.
    void lamps_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("lit");  // Run Stop Fwd Rev Error Warn as 1/0
        QTest::newRow("running forward") << 0x0001 << "101000";
        QTest::newRow("stopped reverse, error, warning") << 0x0302 << "010111";
        QTest::newRow("stopped forward") << 0x0000 << "011000";
    }
    void lamps() {
        QFETCH(int, status);
        QFETCH(QString, lit);
        StaLamps l;
        l.BlStaLmpEnaNew = true;
        l.StaLampNew = UWORD(status);
        // update gives colours only when something changed since the last call, and an empty
        // optional otherwise. The checks below therefore depend on their order.
        const auto colors = l.update();
        QVERIFY(colors);
        for (int i = 0; i < kStatusLamps; ++i)
            QCOMPARE((*colors)[size_t(i)], lit[i] == QLatin1Char('1') ? LampColor::Red : LampColor::Black);
        QVERIFY(!l.update());  // same word: nothing to repaint
        // The status word stays the same here, so switching the enable flag alone must count as a
        // change. Disabled lamps are Blank, which differs from the Black of an unlit lamp.
        l.BlStaLmpEnaNew = false;
        const auto off = l.update();
        QVERIFY(off);
        for (LampColor c : *off) QCOMPARE(c, LampColor::Blank);
    }

    // `digits` is what may stay in the box while typing, neither capped nor tidied; `cell` is the
    // final text. The 20-digit row does not fit a 64-bit integer, so the cap has to hold even
    // where a plain conversion would overflow.
    void gain_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("digits");
        QTest::addColumn<QString>("cell");
        QTest::newRow("above the cap") << "200"
                                       << "200"
                                       << "127";
        QTest::newRow("letters and minus dropped") << "-1a2"
                                                   << "12"
                                                   << "12";
        QTest::newRow("empty becomes 1") << ""
                                         << ""
                                         << "1";
        QTest::newRow("very long") << "99999999999999999999"
                                   << "99999999999999999999"
                                   << "127";
        QTest::newRow("leading zeros") << "007"
                                       << "007"
                                       << "7";
    }
    void gain() {
        QFETCH(QString, typed);
        QFETCH(QString, digits);
        QFETCH(QString, cell);
        QCOMPARE(gainDigits(typed), digits);
        QCOMPARE(gainText(typed), cell);
        QCOMPARE(gainValue(typed), cell.toInt());
    }

    // The difference is 1100.2 ms and shows as 1100. Rounding each cursor first would give 2601 -
    // 1500 = 1101. Swapping the cursors must not produce a negative period.
    void periodReadout() {
        QCOMPARE(CurPrdValUpd(1500.4, 2600.6), QStringLiteral("1100 ms"));
        QCOMPARE(CurPrdValUpd(2600.6, 1500.4), QStringLiteral("1100 ms"));
    }

    void peakPeakReadout() {
        SampleStore store;
        fillRun(store, 16, 100, {1, 2});  // Ia: signed, 2 decimals
        // The cursor positions are in plotted units, with decimals already applied, so 3.75 - 1.25
        // reads 2.50 and not 0.02.
        QCOMPARE(CurPPValUpd(store, 0, 3.75, 1.25), QStringLiteral("2.50 Amp"));
        fillRun(store, 4, 100, {1, 2}, 5);  // unsigned, no decimals: a 70000 span reads in full
        QCOMPARE(CurPPValUpd(store, 0, 0, 70000), QStringLiteral("70000 % (\u00D75)"));
        // Samples drawn with different gains: the span cannot be one gain's.
        std::array<UWORD, kScopeChannels + 1> words{};
        std::array<UBYTE, kScopeChannels> gains{};
        gains.fill(2);
        // This sample has gain 2 after a run of gain 5. channelGain then has no single answer and
        // returns empty, and the readout says so in place of a factor.
        store.append(words, gains);
        QVERIFY(!store.channelGain(0));
        QCOMPARE(CurPPValUpd(store, 0, 0, 10), QStringLiteral("10 % (gain varies)"));
    }

    // Every reading: value, unit if the variable has one, and the gain when it is not 1.
    void readingText_data() {
        // `value` is already multiplied by the gain; `gain` only adds the label. So 3 × 1619 =
        // 4857 reads 48.57, not three times that. Gain 0 must still be labelled, as it is a real
        // setting and not a missing one.
        QTest::addColumn<qint64>("value");
        QTest::addColumn<int>("idx");
        QTest::addColumn<int>("gain");
        QTest::addColumn<QString>("text");
        QTest::newRow("gain 1") << qint64(1619) << 0 << 1 << "16.19 Hz";
        QTest::newRow("gain 3") << qint64(3 * 1619) << 0 << 3 << "48.57 Hz (\u00D73)";
        QTest::newRow("gain 0") << qint64(0) << 0 << 0 << "0.00 Hz (\u00D70)";
        QTest::newRow("no unit, hexadecimal") << qint64(0x0302) << 8 << 1 << "0x0302";
        QTest::newRow("beyond 16 bits") << qint64(60000) * 127 << 4 << 127 << "7620000 % (\u00D7127)";
    }
    void readingText() {
        QFETCH(qint64, value);
        QFETCH(int, idx);
        QFETCH(int, gain);
        QFETCH(QString, text);
        const UBYTE i = UBYTE(idx);
        QCOMPARE(valueText(value, GetSignIdx(i), GetDot(i), variableUnit(i), gain), text);
    }

    void latestValueIsThePlottedValue() {
        SampleStore store;
        QCOMPARE(latestValue(store, 0), QString());
        fillRun(store, 0, 100, {1000, 1619}, 3);
        QCOMPARE(latestValue(store, 0), QStringLiteral("48.57 Hz (\u00D73)"));
        // At 100 ms per sample, x = 100 is sample 1, the newest. The latest value and the cursor
        // must give the same text for the same sample.
        QCOMPARE(latestValue(store, 0), CurVerValUpd(store, 0, 100).text);
        DatRecording rec;
        rec.chset.BLCHENARY[0] = true;
        rec.chset.setIndex(0, 0);
        rec.ch[0] = {1619};
        store.setRecording(rec);
        QCOMPARE(latestValue(store, 0), QStringLiteral("16.19 Hz"));  // a file carries no gain
    }

    // A reading stands only beside the variable it was measured for.
    void latestValueOnlyForItsVariable_data() {
        QTest::addColumn<int>("ch");
        QTest::addColumn<int>("variable");
        QTest::addColumn<bool>("shown");
        QTest::newRow("its variable") << 0 << 5 << true;
        QTest::newRow("another variable") << 0 << 0 << false;
        QTest::newRow("a channel not sampled") << 1 << 0 << false;
        // kScopeChannels is one past the last channel, so it must be turned away before it is used
        // as an index.
        QTest::newRow("no channel") << kScopeChannels << 5 << false;
    }
    void latestValueOnlyForItsVariable() {
        QFETCH(int, ch);
        QFETCH(int, variable);
        QFETCH(bool, shown);
        SampleStore store;
        fillRun(store, 5, 100, {1000, 1619});
        QCOMPARE(latestValueOf(store, ch, variable), shown ? latestValue(store, 0) : QString());
        // The expected text above comes from latestValue itself. Without this check the first row
        // would also pass if both calls returned nothing.
        QVERIFY(!latestValue(store, 0).isEmpty());
    }

    void unusedVariables() {
        QVERIFY(variableUsed(0));
        QVERIFY(!variableUsed(9));  // indexes the drive leaves without a name
        QVERIFY(!variableUsed(34));
        QVERIFY(variableUsed(63));
        QCOMPARE(variableUnit(0), QStringLiteral("Hz"));
        QCOMPARE(variableUnit(8), QString());
    }

    void verticalLine_data() {
        // Samples are 100 ms apart, so a line between two of them reads the left one: 950 / 100 =
        // 9.5 gives sample 9. With 20 samples the last is at 1900, so 2000 is the first position
        // with nothing to read.
        QTest::addColumn<double>("x");
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("lamps");
        QTest::newRow("950 ms is sample 9") << 950.0 << 9 << int(VerReadout::Lamps::On);
        QTest::newRow("949.5 rounds to even 950") << 949.5 << 9 << int(VerReadout::Lamps::On);
        QTest::newRow("left of 0") << -0.6 << -1 << int(VerReadout::Lamps::Off);
        QTest::newRow("beyond the last sample") << 2000.0 << -1 << int(VerReadout::Lamps::Off);
    }
    void verticalLine() {
        QFETCH(double, x);
        QFETCH(int, sample);
        QFETCH(int, lamps);
        SampleStore store;
        std::vector<UWORD> words;
        for (int n = 0; n < 20; ++n) words.push_back(UWORD(100 * n));
        // The largest product is 1900 × 3 = 5700, which fits a word, so FormatDat can build the
        // expected text. Sample 9 gives 2700, shown as 27.00.
        fillRun(store, 0, 100, words, 3);
        const VerReadout r = CurVerValUpd(store, 0, x);
        QCOMPARE(r.sample, sample);
        QCOMPARE(int(r.lamps), lamps);
        if (sample >= 0) {
            // Raw 100 × n times gain 3, 2 decimals: the readout is the plotted value and says so.
            QCOMPARE(r.text, FormatDat(UWORD(300 * sample), 2, 2) + QStringLiteral(" Hz (\u00D73)"));
            QCOMPARE(r.status, UWORD(sample % 2 ? 0x0302 : 0x0001));
        } else {
            QVERIFY(r.text.isEmpty());
        }
    }

    void verticalLineWithGainBeyond16Bits() {
        SampleStore store;
        fillRun(store, 4, 100, {60000}, 127);
        QCOMPARE(CurVerValUpd(store, 0, 0).text, QStringLiteral("7620000 % (\u00D7127)"));
    }

    void verticalLineNeverReadsPastStatus() {
        DatRecording rec;
        rec.chset.BLCHENARY[0] = true;
        rec.chset.setIndex(0, 4);
        rec.ch[0] = {1, 2, 3, 4};
        // Two status words against four channel words. The line lands on the fourth value, so its
        // text is still shown, but there is no status for it and the lamps go off.
        rec.status = {0x0001, 0x0001};
        SampleStore store;
        store.setRecording(rec);
        const VerReadout r = CurVerValUpd(store, 0, 300);
        QCOMPARE(r.text, QStringLiteral("4 %"));
        QCOMPARE(r.lamps, VerReadout::Lamps::Off);
    }

    void verticalLineOnEmptyStore() {
        SampleStore store;
        // An empty store gives Unchanged, not Off: with no run to read from, the line leaves the
        // lamps as they are.
        QCOMPARE(CurVerValUpd(store, 0, 0).lamps, VerReadout::Lamps::Unchanged);
    }

    void liveXWindow() {
        // Sample n at n × interval; the window stays 10000 ms wide with the newest sample inside.
        QCOMPARE(liveExtent(0, 100).left, -10000.0);
        // The right edge is the first argument times the interval, 5 × 1000 = 5000 in the next
        // check. The left edge lies 10000 below it, so it is negative early in a run.
        QCOMPARE(liveExtent(0, 100).right, 0.0);
        QCOMPARE(liveExtent(5, 1000).right, 5000.0);
        SampleStore store;
        fillRun(store, 0, 1000, {1, 2, 3, 4, 5});
        QCOMPARE(store.xOf(4), 4000.0);
    }

    void zoomAll() {
        SampleStore store;
        QVERIFY(!store.zoomAllExtent());
        fillRun(store, 0, 100, std::vector<UWORD>(250, 7));
        QCOMPARE(store.zoomAllExtent()->left, 0.0);
        // The extent is count × interval, 250 × 100. It ends one interval after the last sample,
        // which is at 24900.
        QCOMPARE(store.zoomAllExtent()->right, 25000.0);
    }

    void visiblePointsAllWhenFew() {
        SampleStore store;
        fillRun(store, 0, 100, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
        // Samples 2 to 5 lie in the window and one neighbour on each side makes six. With 800
        // columns for so few samples nothing is thinned out.
        const QList<QPointF> pts = store.visiblePoints(0, 200, 500, 800);
        // One point either side of the window so that the line reaches its edges.
        QCOMPARE(pts.first().x(), 100.0);
        QCOMPARE(pts.last().x(), 600.0);
        QCOMPARE(pts.size(), 6);
    }

    void visiblePointsDecimatedKeepExtremes() {
        SampleStore store;
        std::vector<UWORD> words(36000, 1000);
        words[17777] = 5000;  // one spike and one dip must survive any decimation
        words[30001] = 0;
        fillRun(store, 4, 100, words);
        const int columns = 500;
        // 500 columns give 166 buckets of about 217 samples each, so a chart that merely skipped
        // samples would very likely miss a single spike.
        const QList<QPointF> pts = store.visiblePoints(0, 0, 3600000, columns);
        QVERIFY(pts.size() <= 2 * (columns / 3) + 4);  // a pair per three pixel columns, and the edges
        bool spike = false, dip = false;
        for (int i = 0; i < pts.size(); ++i) {
            // Strictly rising x rules out both a repeated point and a minimum and maximum sent in
            // the wrong order.
            if (i > 0) QVERIFY(pts[i].x() > pts[i - 1].x());
            spike |= pts[i] == QPointF(1777700, 5000);
            dip |= pts[i] == QPointF(3000100, 0);
        }
        QVERIFY(spike);
        QVERIFY(dip);
    }

    void visiblePointsMatchAPlainScan_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<double>("x0");
        QTest::addColumn<double>("x1");
        QTest::addColumn<int>("columns");
        // Whole zooms of short and long runs, windows that start and end inside a block, columns
        // narrower and wider than a block, a run ending in a partial block.
        QTest::newRow("full, 1 h at 10 ms") << 360000 << 0.0 << 3600000.0 << 1000;
        QTest::newRow("full, partial last block") << 100001 << 0.0 << 1000010.0 << 997;
        QTest::newRow("inside blocks") << 50000 << 12345.0 << 487651.0 << 640;
        QTest::newRow("columns of a few samples") << 20000 << 1000.0 << 199990.0 << 3000;
        // The last sample is at 299990 ms, so most of the window is empty. The sample range has to
        // be cut to the run, and buckets past its end must add no points.
        QTest::newRow("beyond the end") << 30000 << 250000.0 << 900000.0 << 500;
    }
    void visiblePointsMatchAPlainScan() {
        // The block extremes only save work: the points are those of a scan of every sample, ties
        // going to the first. Signed values, a gain that changes, and long flat stretches (ties).
        QFETCH(int, count);
        QFETCH(double, x0);
        QFETCH(double, x1);
        QFETCH(int, columns);
        constexpr UWORD kItv10 = 10;
        TChSet cs;
        cs.BLCHENARY[0] = true;
        cs.setIndex(0, 16);  // signed, 2 decimals
        SampleStore store;
        store.reset(SampleStore::Mode::Live, cs, kItv10);
        quint32 seed = 12345;
        for (int n = 0; n < count; ++n) {
            // The fixed seed makes each run use the same data, and unsigned overflow simply wraps.
            // The words come from the upper half because the low bits of such a generator repeat
            // after short cycles.
            seed = seed * 1664525u + 1013904223u;
            std::array<UWORD, kScopeChannels + 1> w{};
            // Samples 0 to 699, 2100 to 2799 and so on are flat at 100, which makes the ties. The
            // gain steps through 1, 2 and 3 every 5000 samples, so it can change in the middle of
            // a bucket.
            w[0] = (n / 700) % 3 == 0 ? UWORD(100) : UWORD(seed >> 16);
            std::array<UBYTE, kScopeChannels> g{};
            g.fill(UBYTE(1 + (n / 5000) % 3));
            store.append(w, g);
        }
        QCOMPARE(store.visiblePoints(0, x0, x1, columns), plainScan(store, x0, x1, columns));
        DatRecording rec = store.recording();
        SampleStore file;
        file.setRecording(rec);  // a loaded file: gain 1, its index built at once
        // The points are scanned again from the file's own store. The recording holds raw words
        // without gain, so its extremes can differ from those of the live run.
        QCOMPARE(file.visiblePoints(0, x0, x1, columns), plainScan(file, x0, x1, columns));
    }

    void recordingOfStore() {
        SampleStore store;
        QVERIFY(store.channelsEmpty());
        fillRun(store, 16, 100, {0xFFF6, 0x000A});
        QVERIFY(!store.channelsEmpty());
        // 0xFFF6 is -10 as a signed word, and two decimals make it -0.1. The recording below still
        // holds the raw word, so sign and decimals are applied on reading and are not stored.
        QCOMPARE(store.plotted(0, 0).value(), -0.1);
        const DatRecording rec = store.recording();
        QVERIFY(rec.chset.BLCHENARY[0]);
        QVERIFY(!rec.chset.BLCHENARY[1]);
        QCOMPARE(rec.ch[0], (std::vector<UWORD>{0xFFF6, 0x000A}));
        QCOMPARE(rec.status.size(), size_t(2));
    }
};

// This makes a main without an application object, as no test here needs an event loop. The moc
// include after it is required because the Q_OBJECT class is defined in a .cpp file; without it
// the class's meta-object code would be missing at link time.
QTEST_APPLESS_MAIN(TstScopeDisplay)
#include "tst_scope_display.moc"
