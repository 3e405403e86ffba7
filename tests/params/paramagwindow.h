#pragma once
// The Parameters Manage window as the window tests drive it, offscreen: the window with its dialogs,
// queues that answer them through the window's execDialog/askFile/askSaveChanges/showMessage hooks,
// and helpers that click and read its grids.
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

#include <deque>

#include "parafixture.h"
#include "paramagfixture.h"
#include "params/choicedialogs.h"
#include "params/fminput.h"
#include "params/fmparamag.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

namespace paramagwindow {

using namespace fixture;

// The window with its dialogs, a language table whose entries name their index, and queues that
// answer the dialogs: each execDialog of the input dialog takes the next input (Cancel when none
// is left), the choice dialogs take the next item index.
struct Window : ParaMagParts {
    TfmParaMag w{g, pub, texts};
    QTemporaryDir dir;
    std::deque<QString> inputs;
    std::deque<int> choices;
    std::deque<QString> files;
    QStringList messages;
    QStringList suggestions;  // what each file dialog offered
    // Answers to "save the changes?" (Cancel when none is left) and the questions asked.
    std::deque<TfmParaMag::ChangesAnswer> answers;
    QStringList asked;
    int inputShown = 0;

    Window() {
        w.setDialogs(&input, &closeFile, &compareMode, &save);
        w.askFile = [this](bool, const QString &suggested) {
            suggestions << suggested;
            if (files.empty()) return QString();
            const QString f = files.front();
            files.pop_front();
            return f;
        };
        w.showMessage = [this](const QString &text) { messages << text; };
        w.askSaveChanges = [this](const QString &text) {
            asked << text;
            if (answers.empty()) return TfmParaMag::ChangesAnswer::Cancel;
            const TfmParaMag::ChangesAnswer a = answers.front();
            answers.pop_front();
            return a;
        };
        w.execDialog = [this](QDialog *d) {
            if (d == &input) {
                ++inputShown;
                if (inputs.empty()) return kMrCancel;
                input.edValue->setText(inputs.front());
                inputs.pop_front();
                return kMrOk;
            }
            auto *choice = qobject_cast<ChoiceDialog *>(d);
            if (!choice || choices.empty()) return kMrCancel;
            choice->group()->setItemIndex(choices.front());
            choices.pop_front();
            return kMrOk;
        };
        w.setWindowState(Qt::WindowNoState);
        w.resize(1100, 720);
        w.show();
    }

    QString write(const QString &name, const ParaTable &t) {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes(t)) < 0) qFatal("cannot write fixture");
        return path;
    }
    void open(const QString &name, const ParaTable &t) {
        files.push_back(write(name, t));
        w.btnOpenFile->click();
    }
    QTableView *grid(int t) const {
        return w.findChild<QTableView *>(QStringList{"StrGridF1", "StrGridF2", "StrGridDr"}.at(t));
    }
    // Cell text of grid row r (title row 0) of a grid.
    static QString cell(QTableView *view, int r, int c) {
        return view->model()->index(r - 1, c).data().toString();
    }
    static int rows(QTableView *view) { return view->model()->rowCount() + 1; }
    QTreeWidgetItem *node(int top, int child = -1) const {
        QTreeWidgetItem *item = w.tvGpDesp->topLevelItem(top);
        return child < 0 ? item : item->child(child);
    }
    void clickCell(QTableView *view, int r, int c) {
        const QModelIndex index = view->model()->index(r - 1, c);
        view->scrollTo(index);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }
    void doubleClickRow(QTableView *view, int r) {
        const QModelIndex index = view->model()->index(r - 1, COL_DESP);
        view->scrollTo(index);
        const QPoint at = view->visualRect(index).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    }
};

// Four groups of 3, 2, 4 and 2 parameters; parameter 01-01 hidden, 00-01 read-only.
inline ParaTable fourGroups(UBYTE driveType = 0x32) {
    ParaTable t = table({2, 1, 3, 1}, driveType);
    t.ParaArray[1].PR_ATT2 = QStringLiteral("0x0208");
    t.ParaArray[1].PR_ATT = kReadOnly;
    t.ParaArray[4].PR_ATT2 = QStringLiteral("0x8200");
    t.computeHeaderRows();
    return t;
}

}  // namespace paramagwindow
