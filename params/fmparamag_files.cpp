// Parameters Manage window: the file slots. Open File, Close File, Save To File, the identification
// panels of File1 and File2 and the caption of "Open File".
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include "params/choicedialogs.h"
#include "params/fmparamag.h"
#include "params/parafile_reader.h"
#include "params/parafile_writer.h"
#include "widgets/dialogparts.h"

void TfmParaMag::btnOpenFileClick() {
    const int slot = freeFileSlot(logic_.tables());
    if (slot < 0) {
        showMessage(msgText(5));
        return;
    }
    // The slot is free, so its node has no children to delete; selecting it runs the tree rule,
    // which does nothing for an empty slot.
    logic_.selectNode({slot, -1});
    sync();
    const QString path = askFile(false);
    if (path.isEmpty()) return;
    const SlotLoad load = logic_.openFile(UBYTE(slot), path, textsWithFallback());
    if (load.status == SlotLoad::Status::Ignored) return;
    if (load.status != SlotLoad::Status::Loaded) {
        showMessage(load.message);
        return;
    }
    resetSelectAll(UBYTE(slot));
    fillFileLabels(UBYTE(slot));
    SetBtnCap();
    sync();
}

QLabel *TfmParaMag::fileLabel(UBYTE slot, int i) const {
    // i 0-5: lblF?B1..B6, 6-8: lblF?D1..D3, in the order of fileInfoLabels().
    const QString name = (slot == TABLE_F1 ? QStringLiteral("lblF1") : QStringLiteral("lblF2")) +
                         (i < 6 ? QStringLiteral("B%1").arg(i + 1) : QStringLiteral("D%1").arg(i - 5));
    return findChild<QLabel *>(name);
}

void TfmParaMag::fillFileLabels(UBYTE slot) {
    const std::array<QString, 9> texts = fileInfoLabels(*logic_.tables().table(slot), g_.UbLangId);
    for (int i = 0; i < 9; ++i)
        if (QLabel *label = fileLabel(slot, i)) label->setText(texts[size_t(i)]);
}

void TfmParaMag::resetSelectAll(UBYTE t) {
    // A table that was closed or replaced starts with its "Select All" box clear, without touching
    // the rows: the box then matches a file whose rows are taken as they were saved.
    QCheckBox *box = t == TABLE_F1 ? ckbSelAllF1 : t == TABLE_F2 ? ckbSelAllF2 : ckbSelAllDr;
    const QSignalBlocker block(box);
    box->setChecked(false);
}

void TfmParaMag::clearFileLabels(UBYTE slot) {
    for (int i = 0; i < 9; ++i)
        if (QLabel *label = fileLabel(slot, i)) label->setText(QStringLiteral("..."));
}

void TfmParaMag::btnCloseFileClick() {
    if (!FmClsFl_ || execDialog(FmClsFl_) != kMrOk) return;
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

bool TfmParaMag::SaveFile(int src) {
    if (src < 0 || src > TABLE_DR || !logic_.readFlag(UBYTE(src))) return false;
    const QString chosen = askFile(true);
    if (chosen.isEmpty()) return false;
    const QString templatePath = paraTemplatePath(QDir(g_.DataDir).filePath(kParaTemplatePath));
    const std::optional<ParaFileSave> saved = saveTable(logic_.tables(), src, chosen, templatePath);
    if (!saved) return false;
    if (saved->ok) logic_.markSaved(UBYTE(src));
    sync();
    showMessage(saved->ok ? msgText(4) : saved->error);
    return saved->ok;
}

bool TfmParaMag::keepChanges(std::initializer_list<UBYTE> which, const QString &question) {
    for (UBYTE t : which) {
        if (!logic_.changed(t) || discardedAt_[t] == logic_.tableVersion(t)) continue;
        logic_.setPage(t);
        sync();
        const QString text = question.isEmpty() ? msgText(t == TABLE_DR ? kMsgDriveChanged : kMsgFileChanged)
                                                : question;
        switch (askSaveChanges(text.arg(PageControl->tabText(t).remove(QStringLiteral(" *"))))) {
            case ChangesAnswer::Save:
                if (!SaveFile(t)) return false;
                break;
            case ChangesAnswer::Discard:
                discardedAt_[t] = logic_.tableVersion(t);
                break;
            case ChangesAnswer::Cancel:
                return false;
        }
    }
    return true;
}

void TfmParaMag::syncPageTitles() {
    static const std::array<QString, 3> names = {QStringLiteral("File1"), QStringLiteral("File2"),
                                                 QStringLiteral("Drive")};
    for (UBYTE t = TABLE_F1; t <= TABLE_DR; ++t) {
        QString title = PageControl->tabText(t);
        if (title.endsWith(QStringLiteral(" *"))) title.chop(2);
        if (title.isEmpty()) title = names[t];
        PageControl->setTabText(t, logic_.changed(t) ? title + QStringLiteral(" *") : title);
    }
}

void TfmParaMag::SetBtnCap() {
    btnOpenFile->setText(logic_.openFileCaption(tables_, openFileDesignText_));
}
