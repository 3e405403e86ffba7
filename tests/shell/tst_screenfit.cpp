// Windows on a 1366×768 service laptop: the offscreen platform's screen is set to what a window gets
// of it under a 28-pixel desktop panel (the platform has no panels). The fitting rule over a table of
// frames, and real windows whose built-in or stored geometry is larger.
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

#include "link/tfmpublic.h"
#include "scope/fmscope.h"
#include "tools/fmcmdsequence.h"
#include "widgets/uistate.h"

namespace {
constexpr QSize kLaptop(1366, 768 - 28);

QRect available() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}
}  // namespace

class TstScreenFit : public QObject {
    Q_OBJECT
  private slots:
    void init();
    void cleanup();
    void screenIsTheLaptops();
    void fitFrame_data();
    void fitFrame();
    void scopeOpensWithinTheScreen();
    void storedGeometryIsFitted();
    void longSequenceErrorWraps();

  private:
    std::unique_ptr<QTemporaryDir> dir_;
    QString startDir_;
};

void TstScreenFit::init() {
    startDir_ = QDir::currentPath();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir::setCurrent(dir_->path()));
}

void TstScreenFit::cleanup() {
    QDir::setCurrent(startDir_);
}

void TstScreenFit::screenIsTheLaptops() {
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), kLaptop);
}

void TstScreenFit::fitFrame_data() {
    QTest::addColumn<QRect>("frame");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("fitted");
    const QRect laptop(QPoint(0, 0), kLaptop);
    QTest::newRow("fits") << QRect(100, 100, 800, 600) << laptop << QRect(100, 100, 800, 600);
    QTest::newRow("too tall at y 40") << QRect(133, 40, 1100, 790) << laptop << QRect(133, 0, 1100, 740);
    QTest::newRow("too wide") << QRect(-50, 10, 1500, 500) << laptop << QRect(0, 10, 1366, 500);
    QTest::newRow("off the right") << QRect(1300, 100, 400, 300) << laptop << QRect(966, 100, 400, 300);
    QTest::newRow("above the area") << QRect(0, -20, 400, 300) << laptop << QRect(0, 0, 400, 300);
    QTest::newRow("under a top panel")
        << QRect(0, 0, 800, 600) << QRect(0, 32, 1366, 736) << QRect(0, 32, 800, 600);
    QTest::newRow("second screen") << QRect(100, 100, 800, 600) << QRect(1366, 0, 1920, 1080)
                                   << QRect(1366, 100, 800, 600);
    QTest::newRow("no area known") << QRect(5, 5, 3000, 3000) << QRect() << QRect(5, 5, 3000, 3000);
}

void TstScreenFit::fitFrame() {
    QFETCH(QRect, frame);
    QFETCH(QRect, area);
    QFETCH(QRect, fitted);
    QCOMPARE(fitFrameWithin(frame, area), fitted);
}

// The Scope's built-in 1100×760 is taller than the area: it opens within it, its status bar in view.
void TstScreenFit::scopeOpensWithinTheScreen() {
    Globals g;
    TfmPublic pub(g);
    TfmScope scope(g, pub);
    scope.showMessage = [](const QString &) {};
    UiState state;
    state.track(&scope);
    scope.show();
    QVERIFY(QTest::qWaitForWindowExposed(&scope));
    QVERIFY2(available().contains(scope.frameGeometry()),
             qPrintable(QDebug::toString(scope.frameGeometry())));
    const auto *bar = scope.findChild<QStatusBar *>();
    QVERIFY(bar && bar->isVisible());
    const QRect shown(bar->mapToGlobal(QPoint(0, 0)), bar->size());
    QVERIFY2(available().contains(shown), qPrintable(QDebug::toString(shown)));
    scope.hide();
}

// A geometry stored on a larger screen comes back within this one, and what is stored next is what fits.
void TstScreenFit::storedGeometryIsFitted() {
    const QString ini = dir_->filePath(QStringLiteral("ui.ini"));
    {
        QDialog big;
        big.setObjectName(QStringLiteral("dlgBig"));
        big.setGeometry(300, 200, 1700, 1000);
        UiState state(ini);
        state.remember(&big);
        QVERIFY(state.save());
    }
    UiState state(ini);
    QDialog again;
    again.setObjectName(QStringLiteral("dlgBig"));
    state.track(&again);
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QVERIFY2(available().contains(again.frameGeometry()),
             qPrintable(QDebug::toString(again.frameGeometry())));
    again.hide();
    UiState next(ini);
    QDialog third;
    third.setObjectName(QStringLiteral("dlgBig"));
    next.restore(&third);
    QVERIFY(third.width() <= kLaptop.width() && third.height() <= kLaptop.height());
}

// A long refusal of Start wraps in the status label instead of widening the window past the screen.
void TstScreenFit::longSequenceErrorWraps() {
    Globals g;
    TfmPublic pub(g);
    TfmCmdSequence w(g, pub);
    UiState state;
    state.track(&w);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect before = w.frameGeometry();
    QTableWidget *grid = w.strgdCmd;
    grid->item(15, TfmCmdSequence::ColCommand)->setText(QStringLiteral("01 03 00 00 00 01"));
    grid->item(15, TfmCmdSequence::ColDelay)->setText(QStringLiteral("1000001"));
    grid->item(15, TfmCmdSequence::ColChoose)->setCheckState(Qt::Checked);
    QTest::mouseClick(w.btnStart, Qt::LeftButton);
    QVERIFY(w.lblSta->text().size() > 60);
    QTRY_VERIFY_WITH_TIMEOUT(w.lblSta->isVisible(), 2000);
    QCoreApplication::processEvents();
    QCOMPARE(w.frameGeometry().width(), before.width());
    QVERIFY(available().contains(w.frameGeometry()));
    // All of the text is in view: the label is as tall as its lines at its width, and inside the window.
    QVERIFY(w.lblSta->height() >= w.lblSta->heightForWidth(w.lblSta->width()));
    QVERIFY(w.rect().contains(QRect(w.lblSta->mapTo(&w, QPoint(0, 0)), w.lblSta->size())));
}

int main(int argc, char **argv) {
    // The offscreen platform with one screen of the laptop's size, set before the application starts.
    QTemporaryDir config;
    const QString path = config.filePath(QStringLiteral("screen.json"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QStringLiteral("{\"screens\": [{\"name\": \"laptop\", \"x\": 0, \"y\": 0, \"width\": %1, "
                           "\"height\": %2, \"logicalDpi\": 96, \"logicalBpp\": 32, \"dpr\": 1}]}")
                .arg(kLaptop.width())
                .arg(kLaptop.height())
                .toUtf8());
    f.close();
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QFile::encodeName(path));
    QApplication app(argc, argv);
    TstScreenFit test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
