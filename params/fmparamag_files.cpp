// Parameters Manage window: the file slots. Open File, Close File, Save To File, the File menu with
// the recent files, the identification panels of File1 and File2 and the caption of "Open File".
#include <QAction>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>

#include "params/choicedialogs.h"
#include "params/fmparamag.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "params/paramstexts.h"
#include "widgets/dialogparts.h"

// The empty path makes openFileIntoFreeSlot() ask for a file. An entry of the recent menu goes
// through the same steps with its path already known.
void TfmParaMag::btnOpenFileClick() {
    openFileIntoFreeSlot(QString());
}

// Opens an entry of the recent menu. isFile() is false for a folder as well as for a missing path,
// so both are dropped from the list and the menu before the message, and no slot is touched.
void TfmParaMag::openRecentFile(const QString &path) {
    if (!QFileInfo(path).isFile()) {
        recent_.remove(path);
        recent_.save();
        syncRecentMenu();
        showMessage(text(ParamsTx::FileRecentGone).arg(QDir::toNativeSeparators(path)));
        return;
    }
    openFileIntoFreeSlot(path);
}

// Loads a file into an unused slot; `given` is empty when the user still has to choose one. The
// slot is looked for first, so nobody picks a file that has no place to go. Leaving the file
// dialog loads nothing, but the free slot's node stays selected.
void TfmParaMag::openFileIntoFreeSlot(const QString &given) {
    const int slot = freeFileSlot(logic_.tables());
    if (slot < 0) {
        showMessage(msgText(5));
        return;
    }
    // The slot is free, so its node has no children to delete; selecting it runs the tree rule,
    // which does nothing for an empty slot.
    logic_.selectNode({slot, -1});
    sync();
    const QString path = given.isEmpty() ? askFile(false, QString()) : given;
    if (path.isEmpty()) return;
    const SlotLoad load = logic_.openFile(UBYTE(slot), path, textsWithFallback());
    // Ignored ends without a word; the other failures bring their own message. The steps below run
    // for a loaded file only, so a file that failed to load is not added to the recent list here.
    if (load.status == SlotLoad::Status::Ignored) return;
    if (load.status != SlotLoad::Status::Loaded) {
        showMessage(load.message);
        return;
    }
    addRecent(path);
    resetSelectAll(UBYTE(slot));
    fillFileLabels(UBYTE(slot));
    SetBtnCap();
    sync();
}

// Has to run before useRecentFiles() and addRecent(): syncRecentMenu() gives its actions to
// mnLv1File_ and uses that pointer unchecked.
void TfmParaMag::buildFileMenu(QMenuBar *bar) {
    mnLv1File_ = bar->addMenu(QStringLiteral("&File"));
    mnLv1File_->setObjectName(QStringLiteral("mnLv1File"));
    mnLv1File_->menuAction()->setObjectName(QStringLiteral("mnLv1File"));
    syncRecentMenu();
}

void TfmParaMag::useRecentFiles(const QString &uiIniPath) {
    recent_ = RecentFiles(uiIniPath);
    syncRecentMenu();
}

// A list that cannot be stored is reported, and the menu is still rebuilt from the list in memory.
void TfmParaMag::addRecent(const QString &path) {
    recent_.add(path);
    if (const FileResult stored = recent_.save(); !stored.ok()) showMessage(stored.worded(&tables_));
    syncRecentMenu();
}

// Rebuilds the recent entries from recent_. Deleting a QAction also takes it out of the menu, so
// only the pointers in recentActions_ remain to be cleared. For i = 0 the entry is named mnRecent1
// and its text starts with "&1", which makes the digit its access key.
void TfmParaMag::syncRecentMenu() {
    qDeleteAll(recentActions_);
    recentActions_.clear();
    const QStringList &files = recent_.files();
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files.at(i);
        auto *a =
            new QAction(QStringLiteral("&%1  %2").arg(i + 1).arg(QDir::toNativeSeparators(path)), mnLv1File_);
        a->setObjectName(QStringLiteral("mnRecent%1").arg(i + 1));
        a->setProperty(kDataTextProperty, true);
        // The lambda keeps its own copy of the path, because recent_ may have changed by the time
        // the entry is clicked.
        connect(a, &QAction::triggered, this, [this, path] { openRecentFile(path); });
        recentActions_ << a;
    }
    if (files.isEmpty()) {
        // A disabled entry stands in for an empty list. It goes into recentActions_ like the
        // others, so the next rebuild deletes it too.
        auto *none = new QAction(text(ParamsTx::FileNoRecent), mnLv1File_);
        none->setObjectName(QStringLiteral("mnRecentNone"));
        none->setEnabled(false);
        none->setProperty(kDataTextProperty, true);
        recentActions_ << none;
    }
    mnLv1File_->addActions(recentActions_);
}

// Finds a label by its composed object name: for File1, i = 0 gives lblF1B1, i = 6 gives lblF1D1
// and i = 8 gives lblF1D3. Every slot other than TABLE_F1 leads to the File2 labels. The result is
// null when no such label exists, which the callers check.
QLabel *TfmParaMag::fileLabel(UBYTE slot, int i) const {
    // i 0-5: lblF?B1..B6, 6-8: lblF?D1..D3, in the order of fileInfoLabels().
    const QString name = (slot == TABLE_F1 ? QStringLiteral("lblF1") : QStringLiteral("lblF2")) +
                         (i < 6 ? QStringLiteral("B%1").arg(i + 1) : QStringLiteral("D%1").arg(i - 5));
    return findChild<QLabel *>(name);
}

// Reads the table as it is now, so it belongs after the load or markSaved(), not before.
void TfmParaMag::fillFileLabels(UBYTE slot) {
    const std::array<QString, 9> texts = fileInfoLabels(*logic_.tables().table(slot), g_.UbLangId);
    for (int i = 0; i < 9; ++i)
        if (QLabel *label = fileLabel(slot, i)) label->setText(texts[size_t(i)]);
}

void TfmParaMag::resetSelectAll(UBYTE t) {
    // A table that was closed or replaced starts with its "Select All" box clear, without touching
    // the rows: the box then matches a file whose rows are taken as they were saved.
    QCheckBox *box = t == TABLE_F1 ? ckbSelAllF1 : t == TABLE_F2 ? ckbSelAllF2 : ckbSelAllDr;
    // Without the blocker, toggled would reach the handler connected in wireGrids(), which passes
    // the new state on to ckbSelAllChange() for the rows.
    const QSignalBlocker block(box);
    box->setChecked(false);
}

void TfmParaMag::clearFileLabels(UBYTE slot) {
    for (int i = 0; i < 9; ++i)
        if (QLabel *label = fileLabel(slot, i)) label->setText(QStringLiteral("..."));
}

// Closes File1 (0), File2 (1) or both (2), by the choice in FmClsFl_. keepChanges() comes first,
// and when it returns false nothing is closed.
void TfmParaMag::btnCloseFileClick() {
    if (!FmClsFl_ || execDialog(FmClsFl_) != kMrOk) return;
    // The flags from before the close are compared with those after it. With File1 loaded and
    // File2 empty, choice 2 skips File2 and resets File1's labels and box only if File1 is really
    // gone.
    const bool f1 = logic_.readFlag(TABLE_F1), f2 = logic_.readFlag(TABLE_F2);
    const int which = FmClsFl_->itemIndex();
    if (which == 0 && !keepChanges({TABLE_F1})) return;
    if (which == 1 && !keepChanges({TABLE_F2})) return;
    if (which == 2 && !keepChanges({TABLE_F1, TABLE_F2})) return;
    logic_.CloseFile(which);
    for (UBYTE slot : {TABLE_F1, TABLE_F2}) {
        if (!(slot == TABLE_F1 ? f1 : f2) || logic_.readFlag(slot)) continue;
        clearFileLabels(slot);
        resetSelectAll(slot);
    }
    SetBtnCap();
    sync();
}

void TfmParaMag::btnSaveFileClick() {
    if (!logic_.readFlag(TABLE_F1) && !logic_.readFlag(TABLE_F2) && !logic_.readFlag(TABLE_DR)) return;
    if (!FmSave_ || execDialog(FmSave_) != kMrOk) return;
    SaveFile(FmSave_->itemIndex());
}

// Asks for a name and writes one table. True means the file was written; a bad source, a cancelled
// dialog and a failed write all give false, which keepChanges() takes as a reason to stop. The
// range of src is tested as an int, before it is narrowed to a UBYTE.
bool TfmParaMag::SaveFile(int src) {
    if (src < 0 || src > TABLE_DR || !logic_.readFlag(UBYTE(src))) return false;
    const QString chosen =
        askFile(true, suggestedSaveName(logic_.tables(), UBYTE(src), QDate::currentDate()));
    if (chosen.isEmpty()) return false;
    const QString templatePath = paraTemplatePath(QDir(g_.DataDir).filePath(kParaTemplatePath));
    const std::optional<ParaFileSave> saved = saveTable(logic_.tables(), src, chosen, templatePath);
    if (!saved) return false;
    if (saved->ok) {
        logic_.markSaved(UBYTE(src), saved->path);
        // The drive has no panel of its own: fileLabel() would take TABLE_DR to the File2 labels
        // and overwrite them.
        if (src != TABLE_DR) fillFileLabels(UBYTE(src));
        addRecent(saved->path);
    }
    sync();
    // The reason is the file system's or the template's; the sentence before it names the file.
    showMessage(saved->ok ? msgText(4)
                          : text(ParamsTx::ParaFileNotSaved).arg(QDir::toNativeSeparators(saved->path)) +
                                u'\n' + saved->worded(&tables_));
    return saved->ok;
}

// Asks about each changed table in turn; true means the caller may go on. If File1 is answered
// with Discard and File2 with Cancel, File1 keeps its changes. A file already saved by then stays
// saved. A caller's own question needs a place marker, since the tab's title is put in with arg().
bool TfmParaMag::keepChanges(std::initializer_list<UBYTE> which, const QString &question) {
    // Discarded tables go back only once every table was answered: Cancel leaves all as they are.
    std::vector<UBYTE> discard;
    for (UBYTE t : which) {
        if (!logic_.changed(t)) continue;
        // Brings up the table's page, so the user sees the values the question is about.
        logic_.setPage(t);
        sync();
        const QString ask = question.isEmpty()
                                ? text(t == TABLE_DR ? ParamsTx::DriveChanged : ParamsTx::FileChanged)
                                : question;
        switch (askSaveChanges(ask.arg(PageControl->tabText(t).remove(QStringLiteral(" *"))))) {
            case ChangesAnswer::Save:
                if (!SaveFile(t)) return false;
                break;
            case ChangesAnswer::Discard:
                discard.push_back(t);
                break;
            case ChangesAnswer::Cancel:
                return false;
        }
    }
    for (UBYTE t : discard) logic_.discardChanges(t);
    if (!discard.empty()) sync();
    return true;
}

// Marks the pages of changed tables with " *". The title is read back from the tab, which keeps
// words set elsewhere; the built-in names serve only for an empty tab.
void TfmParaMag::syncPageTitles() {
    static const std::array<QString, 3> names = {QStringLiteral("File1"), QStringLiteral("File2"),
                                                 QStringLiteral("Drive")};
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t) {
        QString title = PageControl->tabText(t);
        // The old mark goes first, or each call would add another: "File1 *" becomes "File1" and
        // then "File1 *" again while the table is changed.
        if (title.endsWith(QStringLiteral(" *"))) title.chop(2);
        if (title.isEmpty()) title = names[t];
        PageControl->setTabText(t, logic_.changed(t) ? title + QStringLiteral(" *") : title);
    }
}

// The caption depends on which slots are in use, so it is set again after each open and close.
void TfmParaMag::SetBtnCap() {
    btnOpenFile->setText(logic_.openFileCaption(tables_, openFileDesignText_));
}
