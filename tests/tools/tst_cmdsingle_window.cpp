// The Command Single window, offscreen, against the drive simulator on a pseudo-terminal.
#include <QtTest>

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <QTextBlock>

#include "../core/ptypeer.h"
#include "link/modbus.h"
#include "tests/common/hovertip.h"
#include "tests/tools/simlink.h"
#include "tools/cmdsingle_controller.h"
#include "tools/fmcmdsingle.h"
#include "tools/toolstexts.h"

Q_DECLARE_METATYPE(sim::Fault)

namespace {
QString hexBytes(TAByte body) {
    appendCrc(body);
    return byteList(body);
}
}  // namespace

class TestCmdSingleWindow : public QObject {
    Q_OBJECT
    SimLink link_;
    std::unique_ptr<TfmCmdSingle> w_;

    QStringList logLines() const {
        return w_->Memo1->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    void setEntries(int id, const QString &addr, bool para, int length) {
        w_->spedID->setValue(id);
        w_->edAddr->setText(addr);
        (para ? w_->rdbtnPara : w_->rdbtnHex)->setChecked(true);
        w_->spedRdDatLen->setValue(length);
    }
    // Clicks `button` and waits for the exchange it started to end.
    void clickAndWait(QPushButton *button) {
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(link_.pub->linkState().CommIdleFlag.load(), 2000);
    }

    // A fresh simulator and window on `kind`.
    void open(SimLinkKind kind) {
        w_.reset();
        link_.reset();
        QString error;
        QVERIFY2(link_.start(&error, kind), qPrintable(error));
        w_ = std::make_unique<TfmCmdSingle>(*link_.g, *link_.pub);
        w_->show();
        QVERIFY(QTest::qWaitForWindowExposed(w_.get()));
    }
    // The data row's link; the serial one that init() opened stays.
    void openRowLink() {
        QFETCH(SimLinkKind, link);
        if (link != SimLinkKind::Serial) open(link);
    }

  private slots:
    void init() { open(SimLinkKind::Serial); }
    void cleanup() {
        w_.reset();
        const quint64 violations = link_.violations();
        link_.reset();
        QCOMPARE(violations, quint64(0));  // the window kept the line's silences
    }

    void setUpValues() {
        QCOMPARE(w_->objectName(), QStringLiteral("fmCmdSingle"));
        QCOMPARE(w_->windowTitle(), QStringLiteral("Velmora - Command Single"));
        QCOMPARE(w_->spedID->minimum(), 1);
        QCOMPARE(w_->spedID->maximum(), 255);
        QCOMPARE(w_->spedID->value(), 1);
        QCOMPARE(w_->spedID->toolTip(), QStringLiteral("Drive ID"));
        QCOMPARE(w_->edAddr->text(), QStringLiteral("2400"));
        QCOMPARE(w_->edAddr->toolTip(), QStringLiteral("Parameters Modbus Address"));
        QVERIFY(w_->rdbtnHex->isChecked() && !w_->rdbtnPara->isChecked());
        QCOMPARE(w_->edWrDatHex->toolTip(), QStringLiteral("Data To Write In Hex"));
        QCOMPARE(w_->edWrDatDec->toolTip(), QStringLiteral("Data To Write In Decimal"));
        QCOMPARE(w_->spedRdDatLen->maximum(), 10);
        QCOMPARE(w_->strgdValue->rowCount(), 10);
        QCOMPARE(w_->strgdValue->horizontalHeaderItem(3)->text(), QStringLiteral("Data(Bin)"));
        // What the user sees: every character of a byte list takes the same width (some monospace
        // fonts do not set the fixed-pitch flag, so the flag is not asked).
        const QFontMetrics fm(w_->Memo1->font());
        for (QChar c : QStringLiteral("0123456789ABCDEF.[]:- "))
            QCOMPARE(fm.horizontalAdvance(c), fm.horizontalAdvance(u'0'));
        QCOMPARE(w_->staPanel0->text(), QStringLiteral("Com Port Oppened."));
        QVERIFY(w_->controller().sessionActive());
        QVERIFY(link_.pub->linkState().CommIdleFlag.load());
    }

    void openErrorBlocksSends() {
        w_->hide();
        link_.g->StSwPr.STRCOMPORT = QStringLiteral("/dev/velmora-no-such-port");
        // As a stopped sequence leaves the link: its session ended with a request on the line.
        LinkSession stopped = link_.pub->link().activate(TASK_SEQUENCE, kStationPerRequest, nullptr);
        QCOMPARE(stopped.sendIfIdle(buildRequest(1, 3, 0, 1)), SendError::None);
        stopped.reset();
        w_->show();
        QCOMPARE(w_->staPanel0->text(), QStringLiteral("Com Port Open Error!"));
        QVERIFY(w_->controller().sessionActive());
        QTest::mouseClick(w_->btnRead, Qt::LeftButton);
        QVERIFY(w_->Memo1->toPlainText().isEmpty());
    }

    // The adapter (or the device server) goes with a request in flight: the exchange still ends (the
    // link is not left busy), the status names the device or address, Read sends nothing more, and
    // the next activation tries again.
    void portLostStopsAndNamesTheDevice_data() { addLinkRows(); }
    void portLostStopsAndNamesTheDevice() {
        openRowLink();
        const QString device = link_.address();
        setEntries(1, QStringLiteral("0000"), false, 1);
        clickAndWait(w_->btnRead);
        link_.sim->setFault(sim::Fault::NoAnswer);
        QTest::mouseClick(w_->btnRead, Qt::LeftButton);
        link_.lose();
        QTRY_VERIFY_WITH_TIMEOUT(w_->staPanel0->text().contains(device), 5000);
        QVERIFY2(w_->staPanel0->text().startsWith(QStringLiteral("Com Port Lost")),
                 qPrintable(w_->staPanel0->text()));
        QTRY_VERIFY_WITH_TIMEOUT(link_.pub->linkState().CommIdleFlag.load(), 2000);
        QVERIFY(!link_.pub->isOpen());
        const int lines = logLines().size();
        QTest::mouseClick(w_->btnRead, Qt::LeftButton);
        QCOMPARE(logLines().size(), lines);
        w_->hide();
        w_->show();
        QCOMPARE(w_->staPanel0->text(), QStringLiteral("Com Port Open Error!"));
    }

    // The port panel's tip: the line statistics as they are when it shows, after a read that passed
    // and one the drive refused; once the port is lost, its reason first.
    void portTipShowsTheLineStatistics() {
        setEntries(1, QStringLiteral("0000"), false, 1);
        clickAndWait(w_->btnRead);
        link_.sim->setFault(sim::Fault::Exception, 1, 2);
        clickAndWait(w_->btnRead);
        QString tip = hover::tipOf(w_->staPanel0);
        QVERIFY2(tip.startsWith(
                     QStringLiteral("Line: 2 requests, 1 answers, 0 time-outs, 0 CRC errors, 1 exceptions")),
                 qPrintable(tip));
        link_.sim->setFault(sim::Fault::NoAnswer);
        QTest::mouseClick(w_->btnRead, Qt::LeftButton);
        // Lost once the request is on the line (the link writes it after the line's silence).
        QTRY_COMPARE_WITH_TIMEOUT(link_.pub->link().lineStats().requests, quint64(3), 2000);
        link_.lose();
        QTRY_VERIFY_WITH_TIMEOUT(!w_->controller().portError().isEmpty(), 5000);
        tip = hover::tipOf(w_->staPanel0);
        QVERIFY2(
            tip.startsWith(w_->controller().portError() + QStringLiteral("\n\nLine: 3 requests, 1 answers")),
            qPrintable(tip));
    }

    void writeFieldsEmptyEachOther() {
        w_->edWrDatHex->setText(QStringLiteral("1A"));
        w_->edWrDatDec->setText(QStringLiteral("26"));
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(w_->edWrDatDec, &in);
        QVERIFY(w_->edWrDatHex->text().isEmpty());
        QCOMPARE(w_->edWrDatDec->text(), QStringLiteral("26"));
        w_->edWrDatHex->setText(QStringLiteral("1B"));
        QApplication::sendEvent(w_->edWrDatHex, &in);
        QVERIFY(w_->edWrDatDec->text().isEmpty());
    }

    void addressesSent_data() {
        QTest::addColumn<bool>("para");
        QTest::addColumn<QString>("addr");
        QTest::addColumn<QString>("sent");  // empty: nothing is sent
        QTest::newRow("para 2400") << true << "2400" << hexBytes({1, 3, 0x18, 0x00, 0, 1});
        QTest::newRow("para 99") << true << "99" << hexBytes({1, 3, 0x00, 0x63, 0, 1});
        QTest::newRow("para 10000") << true << "10000" << QString();
        QTest::newRow("para -1") << true << "-1" << QString();
        QTest::newRow("para abc") << true << "abc" << QString();
        QTest::newRow("comm FFFF") << false << "FFFF" << hexBytes({1, 3, 0xFF, 0xFF, 0, 1});
        QTest::newRow("comm 12345") << false << "12345" << QString();
        QTest::newRow("comm empty") << false << "" << QString();
    }
    void addressesSent() {
        QFETCH(bool, para);
        QFETCH(QString, addr);
        QFETCH(QString, sent);
        setEntries(1, addr, para, 1);
        const quint64 served = link_.sim->requestsServed();
        clickAndWait(w_->btnRead);
        if (sent.isEmpty()) {
            QVERIFY(w_->Memo1->toPlainText().isEmpty());
            QCOMPARE(link_.sim->requestsServed(), served);
            // The user is told which field is wrong.
            const QString why = w_->staPanel1->text();
            QVERIFY2(why.startsWith(QStringLiteral("Nothing sent: Address \"") + addr + u'"'),
                     qPrintable(why));
            return;
        }
        QVERIFY(w_->staPanel1->text().isEmpty());
        QCOMPARE(logLines().size(), 1);
        static const QRegularExpression stamp(
            QStringLiteral("^\\[\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}:\\d{3}\\]  Send (.*)\\.{9}"));
        const QRegularExpressionMatch m = stamp.match(logLines().first());
        QVERIFY2(m.hasMatch(), qPrintable(logLines().first()));
        QCOMPARE(m.captured(1), sent);
    }

    void writeValuesSent_data() {
        QTest::addColumn<QString>("hex");
        QTest::addColumn<QString>("dec");
        QTest::addColumn<int>("value");
        QTest::newRow("hex wins") << "1A"
                                  << "999" << 0x1A;
        QTest::newRow("dec 65535") << ""
                                   << "65535" << 0xFFFF;
        QTest::newRow("dec 65536") << ""
                                   << "65536" << -1;
        QTest::newRow("dec 123456") << ""
                                    << "123456" << -1;
    }
    void writeValuesSent() {
        QFETCH(QString, hex);
        QFETCH(QString, dec);
        QFETCH(int, value);
        setEntries(1, QStringLiteral("0006"), false, 1);
        w_->edWrDatHex->setText(hex);
        w_->edWrDatDec->setText(dec);
        clickAndWait(w_->btnWrite);
        if (value < 0) {
            QVERIFY(w_->Memo1->toPlainText().isEmpty());
            QVERIFY2(w_->staPanel1->text().startsWith(QStringLiteral("Nothing sent: Dec \"") + dec + u'"'),
                     qPrintable(w_->staPanel1->text()));
            return;
        }
        const QString sent = hexBytes({1, 6, 0x00, 0x06, UBYTE(value >> 8), UBYTE(value)});
        QVERIFY2(logLines().first().contains(QStringLiteral("Send ") + sent + QStringLiteral(".........")),
                 qPrintable(logLines().first()));
    }

    void writeIsEchoedAndStored_data() { addLinkRows("", LinkRows::Every); }
    void writeIsEchoedAndStored() {
        openRowLink();
        setEntries(1, QStringLiteral("0002"), false, 1);
        w_->edWrDatDec->setText(QStringLiteral("7"));
        clickAndWait(w_->btnWrite);
        const QString frame = hexBytes({1, 6, 0, 2, 0, 7});
        QCOMPARE(logLines().first().section(QStringLiteral("]  "), 1),
                 QStringLiteral("Send ") + frame + QStringLiteral(".........Receive ") + frame);
        QCOMPARE(link_.sim->reg(0x0002), quint16(7));
        QVERIFY(w_->strgdValue->item(0, 0)->text().isEmpty());  // values are never shown for a write
    }

    void readTenRegistersFillsRows_data() { addLinkRows("", LinkRows::Every); }
    void readTenRegistersFillsRows() {
        openRowLink();
        setEntries(1, QStringLiteral("0000"), false, 10);
        clickAndWait(w_->btnRead);
        const QString line = logLines().first();
        const QString received = line.section(QStringLiteral("Receive "), 1);
        QCOMPARE(received.size(), 25 * 3);  // 25 bytes, each "XX "
        for (int i = 0; i < 10; ++i) {
            const quint16 v = link_.sim->reg(quint16(i));
            QCOMPARE(w_->strgdValue->item(i, 0)->text(),
                     QStringLiteral("%1H").arg(i, 4, 16, QLatin1Char('0')).toUpper());
            QCOMPARE(w_->strgdValue->item(i, 1)->text(),
                     QStringLiteral("%1H").arg(v, 4, 16, QLatin1Char('0')).toUpper());
            QCOMPARE(w_->strgdValue->item(i, 2)->text(), QString::number(v));
            QCOMPARE(w_->strgdValue->item(i, 3)->text(), IntToBinStr(v));
        }
        // A shorter read empties the rows it does not fill.
        setEntries(1, QStringLiteral("0001"), false, 2);
        clickAndWait(w_->btnRead);
        QCOMPARE(w_->strgdValue->item(0, 0)->text(), QStringLiteral("0001H"));
        QCOMPARE(w_->strgdValue->item(1, 0)->text(), QStringLiteral("0002H"));
        QVERIFY(w_->strgdValue->item(2, 0)->text().isEmpty());
        QVERIFY(w_->strgdValue->item(9, 3)->text().isEmpty());
    }

    // The exception ends the exchange as soon as its five bytes are in; the log names it.
    void exceptionLoggedAtOnce() {
        link_.sim->setFault(sim::Fault::Exception, 1, 2);
        setEntries(1, QStringLiteral("0000"), false, 1);
        // Ended by its bytes, not by the time-out (how soon is measured by bench_exchange).
        // The link counts the round trips of exchanges that ended by their answers.
        const quint64 answered = link_.pub->link().roundTrip().count;
        clickAndWait(w_->btnRead);
        QCOMPARE(link_.pub->link().roundTrip().count, answered + 1);
        const QString line = logLines().first();
        QVERIFY2(line.contains(QStringLiteral("Receive ") + hexBytes({1, 0x83, 2})) &&
                     line.endsWith(QStringLiteral(" (Modbus Error) 02 Illegal data address")),
                 qPrintable(line));
        // The exception's name is in view without scrolling the log sideways.
        QCOMPARE(w_->Memo1->horizontalScrollBar()->maximum(), 0);
    }

    // A read that brings no values leaves no value looking current: the rows of the last good read
    // keep their addresses, their values are marked as not read until a read brings them again.
    void failedReadMarksValuesNotRead_data() {
        QTest::addColumn<sim::Fault>("fault");
        QTest::newRow("exception") << sim::Fault::Exception;
        QTest::newRow("no answer") << sim::Fault::NoAnswer;
        QTest::newRow("crc error") << sim::Fault::BadCrc;
    }
    void failedReadMarksValuesNotRead() {
        QFETCH(sim::Fault, fault);
        setEntries(1, QStringLiteral("0000"), false, 2);
        clickAndWait(w_->btnRead);
        const QString value = w_->strgdValue->item(1, 2)->text();
        QVERIFY(!value.isEmpty());
        link_.sim->setFault(fault, 1, 2);
        clickAndWait(w_->btnRead);
        const QString notRead = uiText(nullptr, ToolsTx::CmdSingleNotRead);
        for (int r = 0; r < 2; ++r) {
            QCOMPARE(w_->strgdValue->item(r, 0)->text(),
                     QStringLiteral("%1H").arg(r, 4, 10, QLatin1Char('0')));
            QCOMPARE(w_->strgdValue->item(r, 1)->text(), notRead);
            QVERIFY(w_->strgdValue->item(r, 2)->text().isEmpty());
            QVERIFY(w_->strgdValue->item(r, 3)->text().isEmpty());
        }
        QVERIFY(w_->strgdValue->item(2, 0)->text().isEmpty());
        link_.sim->setFault(sim::Fault::None);
        clickAndWait(w_->btnRead);
        QCOMPARE(w_->strgdValue->item(1, 2)->text(), QString::number(link_.sim->reg(1)));
    }

    // However far the user scrolled back, the exchange just sent and its answer are in view.
    void logShowsTheNewestLine() {
        for (int i = 0; i < 60; ++i) w_->Memo1->appendPlainText(QStringLiteral("older line %1").arg(i));
        QScrollBar *bar = w_->Memo1->verticalScrollBar();
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        setEntries(1, QStringLiteral("0000"), false, 1);
        clickAndWait(w_->btnRead);
        QTRY_COMPARE_WITH_TIMEOUT(bar->value(), bar->maximum(), 2000);
        const QRect cursor = w_->Memo1->cursorRect();
        QVERIFY(w_->Memo1->viewport()->rect().contains(cursor.center()));
        QVERIFY(w_->Memo1->textCursor().block().text().contains(QStringLiteral("Receive ")));
    }

    // F5 reads again, as Read does.
    void f5Reads() {
        setEntries(1, QStringLiteral("0000"), false, 1);
        w_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w_.get()));
        QTest::keyClick(w_.get(), Qt::Key_F5);
        QTRY_VERIFY_WITH_TIMEOUT(
            !logLines().isEmpty() && logLines().last().contains(QStringLiteral("Receive ")), 2000);
        QCOMPARE(logLines().size(), 1);
        QCOMPARE(w_->strgdValue->item(0, 0)->text(), QStringLiteral("0000H"));
    }

    void silentDriveTimesOut() {
        link_.sim->setFault(sim::Fault::NoAnswer);
        setEntries(1, QStringLiteral("2410"), false, 1);
        clickAndWait(w_->btnRead);
        QVERIFY(logLines().first().endsWith(QStringLiteral(".........No Response. Time Out")));
        QVERIFY(w_->strgdValue->item(0, 0)->text().isEmpty());
    }

    void crcErrorLogged() {
        link_.sim->setFault(sim::Fault::BadCrc, 1);
        setEntries(1, QStringLiteral("0000"), false, 1);
        clickAndWait(w_->btnRead);
        QVERIFY2(logLines().first().endsWith(QStringLiteral(" (CRC Error)")), qPrintable(logLines().first()));
        QVERIFY(w_->strgdValue->item(0, 0)->text().isEmpty());
    }

    void buttonsIdleWhileInFlight() {
        link_.sim->setFault(sim::Fault::NoAnswer);
        setEntries(1, QStringLiteral("0000"), false, 1);
        QTest::mouseClick(w_->btnRead, Qt::LeftButton);
        QTest::mouseClick(w_->btnRead, Qt::LeftButton);  // the link is busy: nothing happens
        QTRY_VERIFY_WITH_TIMEOUT(link_.pub->linkState().CommIdleFlag.load(), 2000);
        QCOMPARE(logLines().size(), 1);
    }

    // A peer that answers a read with a function-6 frame of the expected length and a right CRC: it is
    // logged as received, named as a wrong answer, and fills no row.
    void readAnswerWithFunction6() {
        w_.reset();
        link_.pub.reset();
        PtyPeer peer;
        QVERIFY(peer.ok());
        link_.g->StSwPr.STRCOMPORT = peer.path();
        link_.pub = std::make_unique<TfmPublic>(*link_.g);
        w_ = std::make_unique<TfmCmdSingle>(*link_.g, *link_.pub);
        w_->show();
        QCOMPARE(w_->staPanel0->text(), QStringLiteral("Com Port Oppened."));
        setEntries(1, QStringLiteral("0000"), false, 1);
        QTest::mouseClick(w_->btnRead, Qt::LeftButton);
        QCOMPARE(peer.read(8).size(), 8);
        TAByte answer{1, 6, 2, 0x12, 0x34};
        appendCrc(answer);
        peer.write(QByteArray(reinterpret_cast<const char *>(answer.data()), 7));
        QTRY_VERIFY_WITH_TIMEOUT(link_.pub->linkState().CommIdleFlag.load(), 2000);
        QVERIFY2(logLines().first().endsWith(QStringLiteral("Receive ") + byteList(answer) +
                                             QStringLiteral(" (Wrong Answer) function 06, request 03")),
                 qPrintable(logLines().first()));
        QVERIFY(w_->strgdValue->item(0, 0)->text().isEmpty());
        w_.reset();
        link_.pub.reset();
    }
};

QTEST_MAIN(TestCmdSingleWindow)
#include "tst_cmdsingle_window.moc"
