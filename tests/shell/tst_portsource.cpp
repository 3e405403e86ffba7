// Port lists that follow adapters plugged in and out while the Option or COM Setup dialog is open.
// No adapter comes and goes on a test machine, so the dialogs get a port source of the test's own.
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

#include "core/globals.h"
#include "shell/comportcombo.h"
#include "shell/fmcomset.h"
#include "shell/fmoption.h"
#include "shell/portsource.h"

namespace {

const QString kBuiltIn = QStringLiteral("/dev/ttyS0");
const QString kAdapterA = QStringLiteral("/dev/serial/by-id/usb-Vlm_Serial_A1-if00-port0");
const QString kAdapterB = QStringLiteral("/dev/serial/by-id/usb-Vlm_Serial_B7-if00-port0");

// Ports the test plugs in and out; each change is reported as a watched source reports it.
class TestPorts : public PortSource {
  public:
    QStringList present;
    QStringList ports() override { return present; }
    void change(const QStringList &now) {
        present = now;
        emit portsChanged(present);
    }
};

QStringList items(const QComboBox &c) {
    QStringList out;
    for (int i = 0; i < c.count(); ++i) out << c.itemText(i);
    return out;
}

}  // namespace

class TstPortSource : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    Globals g_;

    // The dialog of the row and its port choice.
    std::unique_ptr<QDialog> makeDialog(const QString &which, ComPortComboBox **combo) {
        std::unique_ptr<QDialog> d;
        if (which == QLatin1String("Option")) {
            auto option = std::make_unique<TfmOption>(g_);
            *combo = option->cbbComPort;
            d = std::move(option);
        } else {
            auto comSet = std::make_unique<TFmComSet>(g_.CurDir);
            *combo = comSet->cbbComport;
            d = std::move(comSet);
        }
        return d;
    }

  private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        g_.CurDir = dir_.path();
    }

    void listFollowsPlugAndUnplug_data() {
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Option") << "Option";
        QTest::newRow("COM Setup") << "COM Setup";
    }
    void listFollowsPlugAndUnplug() {
        QFETCH(QString, dialog);
        TestPorts ports;
        ports.present = {kBuiltIn, kAdapterA};
        ComPortComboBox *combo = nullptr;
        const std::unique_ptr<QDialog> d = makeDialog(dialog, &combo);
        combo->setPortSource(&ports);
        QCOMPARE(ports.watchers(), 0);

        d->show();
        QCOMPARE(ports.watchers(), 1);
        QCOMPARE(items(*combo), ports.present);
        combo->setCurrentIndex(1);
        QSignalSpy chosen(combo, &QComboBox::currentTextChanged);

        // Another adapter plugged in: listed at once, without opening the list; the choice stays.
        ports.change({kBuiltIn, kAdapterA, kAdapterB});
        QCOMPARE(items(*combo), ports.present);
        QCOMPARE(combo->currentText(), kAdapterA);
        QCOMPARE(combo->currentIndex(), 1);

        // The chosen adapter pulled out: gone from the list, but the choice is the user's to change.
        ports.change({kBuiltIn, kAdapterB});
        QCOMPARE(items(*combo), ports.present);
        QCOMPARE(combo->currentText(), kAdapterA);
        // Plugged in again: chosen in the list again.
        ports.change({kBuiltIn, kAdapterA, kAdapterB});
        QCOMPARE(combo->currentIndex(), 1);
        QCOMPARE(chosen.count(), 0);

        // Closed: nothing watches the ports any more.
        d->hide();
        QCOMPARE(ports.watchers(), 0);
        d->show();
        QCOMPARE(ports.watchers(), 1);
    }

    // The system source enumerates again while watched and reports only a list that changed.
    void systemSourceReportsChanges() {
        QStringList present = {kBuiltIn};
        int enumerations = 0;
        SystemPortSource source(
            [&] {
                ++enumerations;
                return present;
            },
            SystemPortSource::kPollMs / 20);
        const int bound = SystemPortSource::kPollMs * 5;
        QSignalSpy changed(&source, &PortSource::portsChanged);
        source.watch();

        present << kAdapterA;
        QVERIFY(changed.wait(bound));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toStringList(), present);

        const int seen = enumerations;
        QTRY_VERIFY_WITH_TIMEOUT(enumerations >= seen + 3, bound);
        QCOMPARE(changed.count(), 1);  // the same list again is no change

        present.removeFirst();
        QVERIFY(changed.wait(bound));
        QCOMPARE(changed.at(1).at(0).toStringList(), present);
        source.unwatch();
        QCOMPARE(source.watchers(), 0);
    }
};

QTEST_MAIN(TstPortSource)
#include "tst_portsource.moc"
