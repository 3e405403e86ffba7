#pragma once
// Parameters Manage's window with its dialogs over the simulated drive, for the tests of its drive
// side (tst_paramag_drive: connect, read, the link's failures; tst_paramag_drivewrite: writes).
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <optional>

#include "files/inifile.h"
#include "files/languagefile.h"
#include "link/registers.h"
#include "link/settings.h"
#include "link/tfmpublic.h"
#include "parafixture.h"
#include "paramagfixture.h"
#include "params/choicedialogs.h"
#include "params/driveident.h"
#include "params/drivesession.h"
#include "params/fminput.h"
#include "params/fmparamag.h"
#include "params/fmprogress.h"
#include "params/fmwrsel.h"
#include "sim/drivesim.h"
#include "sim/netfront.h"
#include "sim/portline.h"
#include "simtable.h"
#include "tests/common/eventwait.h"
#include "tests/common/quicktiming.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

namespace paramagdrive {

using simtable::kReadAllMs;
using simtable::kWaitMs;

inline const sim::ParamSet &simSet() {
    return simtable::builtInSet();
}

// The window with every dialog, the simulator behind it (115200 8N1, answers unpaced), the drive link's
// short pauses, a current directory of its own, and hooks that record messages and answer the
// dialogs: Write Set takes `source`, "Read Drive Again?" takes `readAgain`.
struct Window : ParaMagParts {
    sim::DriveSim sim;
    std::unique_ptr<sim::NetFront> front;  // the simulator on the loopback address, when started so
    QTemporaryDir dir;
    TFmWrSet writeSet;
    TFmWrSel writeSel;
    TFmWrFin writeFin;
    TFmProgress progress;
    QDialog about;
    std::unique_ptr<TfmParaMag> w;
    QStringList messages;
    QList<QUrl> opened;
    int source = TABLE_DR;
    int offered = -1;  // the source the write dialog came up with
    TfmParaMag::ChangesAnswer changesAnswer = TfmParaMag::ChangesAnswer::Cancel;  // to "save the changes?"
    int readAgain = kMrCancel;
    int finShown = 0;
    int comSetupStored = 0;

    // On the simulator's pseudo-terminal, or with `net` through its network front on 127.0.0.1.
    bool start(std::optional<sim::NetProtocol> net = std::nullopt) {
        QString error;
        if (!sim.start(&error)) {
            qWarning() << error;
            return false;
        }
        g.CurDir = dir.path();
        g.DataDir = dir.path();
        g.StSwPr.STRCOMPORT = sim.slavePath();
        g.StSwPr.ENBAUDRATE = BDRT_115200;
        g.StSwPr.ENSTOPBITS = 0;
        sim.setLine(sim::lineOptionsOf(g.StSwPr));
        if (net) {
            front = sim::makeNetFront(sim, *net);
            if (!front->listen(QStringLiteral("127.0.0.1"), 0, &error)) {
                qWarning() << error;
                return false;
            }
            chooseTransport(g.StSwPr, *transportForScheme(sim::netProtocolScheme(*net)));
            g.StSwPr.STRNETHOST = QStringLiteral("127.0.0.1");
            g.StSwPr.SLNETPORT = front->port();
        }
        w = std::make_unique<TfmParaMag>(g, pub, texts, nullptr, quick::kDrive);
        w->setDialogs(&input, &closeFile, &compareMode, &save);
        w->setDriveDialogs(&writeSet, &writeSel, &writeFin, &progress, &about);
        w->showMessage = [this](const QString &text) { messages << text; };
        w->askSaveChanges = [this](const QString &text) {
            messages << text;
            return changesAnswer;
        };
        w->openDocument = [this](const QUrl &url) {
            opened << url;
            return true;
        };
        w->storeComSetup = [this] {
            ++comSetupStored;
            return FileResult{};
        };
        w->execDialog = [this](QDialog *d) {
            if (d == &writeSet) {
                offered = writeSet.itemIndex();
                writeSet.group()->setItemIndex(source);
                return kMrOk;
            }
            if (d == &writeFin) {
                ++finShown;
                return readAgain;
            }
            return kMrCancel;
        };
        w->setWindowState(Qt::WindowNoState);
        w->resize(1100, 720);
        w->show();
        return true;
    }
    bool connectDrive() {
        w->btnConnDrv->click();
        return eventwait::until([this] { return w->logic().driveConnected(); }, kWaitMs);
    }
    // Read Drive with Fast read on, to its end: true when the Drive table was loaded.
    bool readAll() {
        w->ckbFastRead->setChecked(true);
        QSignalSpy ended(&w->session(), &DriveSession::readEnded);
        w->btnRdDr->click();
        if (!ended.wait(kReadAllMs)) return false;
        return ended.at(0).at(0).toBool();
    }
    QString label(const QString &name) const { return w->findChild<QLabel *>(name)->text(); }
    const ParaTable &drive() { return w->logic().tables().Dr(); }
};

inline ParaTable expectedTable() {
    return simtable::builtInTable();
}

// First writable row with one decimal whose minimum differs from its value, and the raw value to
// give it.
inline int writableRow(const ParaTable &t, UWORD *newRaw) {
    for (int i = 0; i < t.rowCount(); ++i) {
        const ParaRecord &r = t.ParaArray[size_t(i)];
        const sim::Param &p = simSet().params()[size_t(i)];
        if (r.PR_ATT != kWritable || r.PR_DOT != QStringLiteral("1") || p.min == p.value || isHidden(r))
            continue;
        *newRaw = p.min;
        return i;
    }
    return -1;
}

}  // namespace paramagdrive
