/*
 * Builds the Option dialog and moves settings between config.ini, g_.StSwPr and the input widgets.
 * LoadPara fills StSwPr from the file, optionFieldsFrom turns it into an OptionFields, and
 * showFields puts that in the widgets. On Ok, fields() collects the widgets again, the checks run,
 * writeOptionFile stores the result and LoadPara reads it back, so StSwPr changes by loading the
 * file and not by editing a field. The pages must be built before FormCreate, which fills widgets
 * on the hidden pages as well as on the visible one.
 */
#include "shell/fmoption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "files/inifile.h"
#include "link/portsettings.h"
#include "link/settings.h"
#include "shell/comportcombo.h"
#include "shell/linkfields.h"
#include "shell/shellsettings.h"
#include "shell/shelltexts.h"
#include "shell/stationspin.h"
#include "widgets/dialogparts.h"
#include "widgets/widgetnames.h"

namespace {

// fields() and showFields() exchange the position of an item, not its text, so the order of
// `items` fixes what a settings value means. Reordering them changes the meaning of values already
// in use.
QComboBox *choice(const char *name, const QStringList &items, QWidget *parent) {
    auto *c = new QComboBox(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->addItems(items);
    return c;
}

// setValue clamps to lo..hi, so a stored number beyond the range appears as the nearer limit, and
// fields() then returns that limit.
QSpinBox *spin(const char *name, int lo, int hi, QWidget *parent) {
    auto *s = new QSpinBox(parent);
    s->setObjectName(QString::fromLatin1(name));
    s->setRange(lo, hi);
    return s;
}

QFormLayout *pageForm(QWidget *page) {
    auto *form = new QFormLayout(page);
    form->setContentsMargins(18, 16, 18, 16);
    form->setHorizontalSpacing(14);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    return form;
}

}  // namespace

DirectoryEdit::DirectoryEdit(QWidget *parent) : QWidget(parent), edit_(new QLineEdit(this)) {
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(4);
    auto *browse = new QToolButton(this);  // unnamed: "..." needs no translation
    browse->setText(QStringLiteral("..."));
    lay->addWidget(edit_, 1);
    lay->addWidget(browse);
    connect(browse, &QToolButton::clicked, this, [this] {
        const QString dir = QFileDialog::getExistingDirectory(this, QString(), edit_->text());
        // A cancelled chooser returns an empty string; the test keeps the directory entered
        // before.
        if (!dir.isEmpty()) edit_->setText(dir);
    });
}

// The text comes back as typed, untrimmed and not checked here.
QString DirectoryEdit::text() const {
    return edit_->text();
}
void DirectoryEdit::setText(const QString &dir) {
    edit_->setText(dir);
}

TfmOption::TfmOption(Globals &g, QWidget *parent) : QDialog(parent), g_(g) {
    setObjectName(QStringLiteral("fmOption"));
    setWindowTitle(QStringLiteral("Velmora - Option"));
    // Wider and taller than the serial fields alone needed: the network box sits beside them.
    resize(800, 420);
    showMessage = [this](const QString &text) { QMessageBox::warning(this, windowTitle(), text); };

    pgOption = new QTabWidget(this);
    pgOption->setObjectName(QStringLiteral("pgOption"));
    tbComm = buildCommPage();
    // This page and tbParaMag stay empty, so fields() and showFields() have nothing to do for
    // them.
    tbCmdSeq = new QWidget;
    tbCmdSeq->setObjectName(QStringLiteral("tbCmdSeq"));
    tbCmdSgl = buildCmdSglPage();
    tbScope = buildScopePage();
    tbParaMag = new QWidget;
    tbParaMag->setObjectName(QStringLiteral("tbParaMag"));
    pgOption->addTab(tbComm, QStringLiteral("Communication"));
    pgOption->addTab(tbCmdSeq, QStringLiteral("Command Sequence"));
    pgOption->addTab(tbCmdSgl, QStringLiteral("Command Single"));
    pgOption->addTab(tbScope, QStringLiteral("Scope"));
    pgOption->addTab(tbParaMag, QStringLiteral("Parameters Manage"));
    // Only the first page is shown; the others are loaded and saved all the same.
    for (int i = 1; i < pgOption->count(); ++i) {
        // Hiding and disabling stop user input only: setValue, setChecked and the like still work
        // on a disabled widget, which is what lets showFields and fields() treat hidden pages like
        // the visible one.
        pgOption->setTabVisible(i, false);
        pgOption->widget(i)->setEnabled(false);
    }

    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->setSpacing(10);
    lay->addWidget(pgOption, 1);
    lay->addLayout(okCancelRow(this, &btnOk, &btnCancel, false));
    // Drops any connection from Cancel to this dialog made inside okCancelRow, so that a click
    // runs btnCancelClick alone. It has to stand before the connects below, or it would remove the
    // new one too.
    disconnect(btnCancel, nullptr, this, nullptr);
    connect(btnOk, &QPushButton::clicked, this, &TfmOption::btnOkClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfmOption::btnCancelClick);
    // One page is shown: its tab takes no focus, and Tab starts at the link choice.
    pgOption->tabBar()->setFocusPolicy(Qt::NoFocus);
    // Called once the page is in the tab widget and both buttons exist, because
    // QWidget::setTabOrder needs its two widgets in the same window.
    linkFields->orderTabs({cbbComPort, cbbBaudRate, cbbParity, cbbDatabits, cbbStopbits, ckbEcho},
                          {spedParaStation, btnOk, btnCancel});

    FormCreate();
}

QWidget *TfmOption::buildCommPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tbComm"));
    gbSerial = new QGroupBox(QStringLiteral("Serial port"), page);
    gbSerial->setObjectName(QStringLiteral("gbSerial"));
    auto *form = new QFormLayout(gbSerial);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    cbbComPort = new ComPortComboBox(gbSerial);
    cbbComPort->setObjectName(QStringLiteral("cbbComPort"));
    cbbBaudRate = choice("cbbBaudRate", baudRateTexts(), gbSerial);
    // Left empty here and filled by FormCreate; until then its current index is -1.
    cbbParity = choice("cbbParity", {}, gbSerial);
    // ENDATABITS holds the position, not the number of bits: 0 is "8" and 1 is "7". The stop bits
    // work the same way, so ENSTOPBITS 1 means "2".
    cbbDatabits = choice("cbbDatabits", {QStringLiteral("8"), QStringLiteral("7")}, gbSerial);
    cbbStopbits = choice("cbbStopbits", {QStringLiteral("1"), QStringLiteral("2")}, gbSerial);
    form->addRow(namedLabel(QStringLiteral("lblComPort"), QStringLiteral("Com Port:"), gbSerial), cbbComPort);
    addLineSettingRows(form, cbbBaudRate, cbbParity, cbbDatabits, cbbStopbits);
    // A serial setting like the four above: enabled with them by the transport the link choice takes.
    ckbEcho = new QCheckBox(QStringLiteral("&Echo"), gbSerial);
    ckbEcho->setObjectName(QStringLiteral("ckbEcho"));
    form->addRow(QString(), ckbEcho);
    // LinkFields takes gbSerial into its own layout beside the network box, which also makes it
    // the parent of gbSerial. That is why the page layout below receives linkFields and not
    // gbSerial.
    linkFields = new LinkFields(gbSerial, page);
    spedParaStation = new StationSpinBox(page);
    spedParaStation->setObjectName(QStringLiteral("spedParaStation"));
    auto *lay = new QVBoxLayout(page);
    lay->setContentsMargins(12, 12, 12, 12);
    lay->addWidget(linkFields);
    // Below both boxes: the station is the drive's whichever way the link reaches it.
    auto *stationRow = new QFormLayout;
    stationRow->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    stationRow->addRow(namedLabel(QStringLiteral("lblParaStation"),
                                  QStringLiteral("Drive Station (Parameters Manage, 255 any drive):"), page),
                       spedParaStation);
    lay->addLayout(stationRow);
    return page;
}

QWidget *TfmOption::buildCmdSglPage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tbCmdSgl"));
    QFormLayout *form = pageForm(page);
    // SLTREATERR is the position in this list: 0 ignores, 1 retries.
    cbbTreatErr = choice("cbbTreatErr", {QStringLiteral("Ignore"), QStringLiteral("Retry")}, page);
    spedRetryTime = spin("spedRetryTime", cfg::kRetryTimeMin, cfg::kRetryTimeMax, page);
    form->addRow(namedLabel(QStringLiteral("lblTreatErr"), QStringLiteral("Wrong Response:"), page),
                 cbbTreatErr);
    form->addRow(namedLabel(QStringLiteral("lblRetryTime"), QStringLiteral("Retry Times:"), page),
                 spedRetryTime);
    auto *errors = new QGroupBox(QStringLiteral("Wrong Response Means"), page);
    errors->setObjectName(QStringLiteral("gbErrEn"));
    auto *el = new QVBoxLayout(errors);
    const auto check = [errors, el](const char *name, const char *text) {
        auto *c = new QCheckBox(QString::fromLatin1(text), errors);
        c->setObjectName(QString::fromLatin1(name));
        el->addWidget(c);
        return c;
    };
    cbbModErrEn = check("cbbModErrEn", "&Modbus Error");
    cbbCrcErrEn = check("cbbCrcErrEn", "C&RC Error");
    cbbNoResErrEn = check("cbbNoResErrEn", "No Res&ponse");
    form->addRow(errors);
    return page;
}

QWidget *TfmOption::buildScopePage() {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("tbScope"));
    QFormLayout *form = pageForm(page);
    dedDatSave = new DirectoryEdit(page);
    dedDatSave->setObjectName(QStringLiteral("dedDatSave"));
    spedFileSize = spin("spedFileSize", cfg::kFileSizeMin, cfg::kFileSizeMax, page);
    spedDiskSpace = spin("spedDiskSpace", cfg::kDiskSpaceMin, cfg::kDiskSpaceMax, page);
    // The digit in each caption equals the item's position, which is the value of SLSPACEFULL.
    cbbSpaceFull = choice("cbbSpaceFull", {QStringLiteral("0. Clean"), QStringLiteral("1. FIFO")}, page);
    // Free text without a validator; it travels as a string in OptionFields::commInterval, beside
    // the settings structure and not in it.
    edCommInterval = new QLineEdit(page);
    edCommInterval->setObjectName(QStringLiteral("edCommInterval"));
    form->addRow(namedLabel(QStringLiteral("lblDatSave"), QStringLiteral("Data Directory:"), page),
                 dedDatSave);
    form->addRow(namedLabel(QStringLiteral("lblFileSize"), QStringLiteral("File Size (MB):"), page),
                 spedFileSize);
    form->addRow(namedLabel(QStringLiteral("lblDiskSpace"), QStringLiteral("Disk Space (MB):"), page),
                 spedDiskSpace);
    form->addRow(namedLabel(QStringLiteral("lblSpaceFull"), QStringLiteral("When Space Full:"), page),
                 cbbSpaceFull);
    form->addRow(namedLabel(QStringLiteral("lblCommInterval"), QStringLiteral("Comm Interval (ms):"), page),
                 edCommInterval);
    return page;
}

void TfmOption::FormCreate() {
    // The items must exist before showFields selects one: on an empty list setCurrentIndex leaves
    // -1, and fields() would hand that back as ENPARITY. Adding them here and not in
    // reloadSettings keeps the list from growing with each reload.
    cbbParity->addItems(commaListItems(STRLIST_CBB_PARITY));
    {
        // The inner block ends the IniFile's life before the fields are filled.
        const IniFile CfgFile(configPath(g_.CurDir));
        LoadPara(CfgFile, g_.CurDir, g_.StSwPr);
    }
    showFields(optionFieldsFrom(g_.StSwPr));
}

// Replaces whatever is in the fields, including edits not yet saved. The signal comes last, so its
// receivers find both StSwPr and the widgets up to date.
void TfmOption::reloadSettings() {
    {
        const IniFile CfgFile(configPath(g_.CurDir));
        LoadPara(CfgFile, g_.CurDir, g_.StSwPr);
    }
    showFields(optionFieldsFrom(g_.StSwPr));
    emit settingsReloaded();
}

// Collects the widgets into a new structure and changes neither StSwPr nor the file. A setting
// that gets a widget needs a line here and one in showFields; with only one of them it would be
// shown but not saved, or saved but not shown.
OptionFields TfmOption::fields() const {
    OptionFields f;
    // Settings this dialog does not show (Fast read of Parameters Manage) keep their value.
    f.s = g_.StSwPr;
    f.s.STRCOMPORT = cbbComPort->currentText();
    // The position is cast straight to the enumeration, so baudRateTexts() has to list the rates
    // in the order of TSimpleBaudRate.
    f.s.ENBAUDRATE = TSimpleBaudRate(cbbBaudRate->currentIndex());
    f.s.ENPARITY = cbbParity->currentIndex();
    f.s.ENDATABITS = cbbDatabits->currentIndex();
    f.s.ENSTOPBITS = cbbStopbits->currentIndex();
    f.s.BLECHO = ckbEcho->isChecked();
    // Overwrites the link members of f.s and leaves those set above as they are.
    linkFields->readLink(f.s);
    f.s.SLPARASTATION = spedParaStation->value();
    f.s.SLTREATERR = cbbTreatErr->currentIndex();
    f.s.SLRETRYTIME = spedRetryTime->value();
    f.s.BLMODERREN = cbbModErrEn->isChecked();
    f.s.BLCRCERREN = cbbCrcErrEn->isChecked();
    f.s.BLNORESERREN = cbbNoResErrEn->isChecked();
    f.s.STRDIR = dedDatSave->text();
    f.s.SLFILESIZE = spedFileSize->value();
    f.s.SLDISKSPACE = spedDiskSpace->value();
    f.s.SLSPACEFULL = cbbSpaceFull->currentIndex();
    f.commInterval = edCommInterval->text();
    return f;
}

// Counterpart of fields(): each combo box gets its position back, and a position outside its list
// leaves it with no selection (-1).
void TfmOption::showFields(const OptionFields &f) {
    // Set as text and not by position, so a stored port needs no matching item in the list.
    cbbComPort->setEditText(f.s.STRCOMPORT);
    cbbBaudRate->setCurrentIndex(f.s.ENBAUDRATE);
    cbbParity->setCurrentIndex(f.s.ENPARITY);
    cbbDatabits->setCurrentIndex(f.s.ENDATABITS);
    cbbStopbits->setCurrentIndex(f.s.ENSTOPBITS);
    ckbEcho->setChecked(f.s.BLECHO);
    linkFields->showLink(f.s);
    spedParaStation->setValue(f.s.SLPARASTATION);
    cbbTreatErr->setCurrentIndex(f.s.SLTREATERR);
    spedRetryTime->setValue(f.s.SLRETRYTIME);
    cbbModErrEn->setChecked(f.s.BLMODERREN);
    cbbCrcErrEn->setChecked(f.s.BLCRCERREN);
    cbbNoResErrEn->setChecked(f.s.BLNORESERREN);
    dedDatSave->setText(f.s.STRDIR);
    spedFileSize->setValue(f.s.SLFILESIZE);
    spedDiskSpace->setValue(f.s.SLDISKSPACE);
    cbbSpaceFull->setCurrentIndex(f.s.SLSPACEFULL);
    edCommInterval->setText(f.commInterval);
}

// Runs at each show, so the dialog opens on the Communication page with the keyboard focus on the
// selected link button, wherever the focus was when it closed.
void TfmOption::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    pgOption->setCurrentIndex(0);  // FormShow
    linkFields->focusLinkChoice();
}

// Built once at program start without a language table, so it stays English after setLanguage.
// btnOkClick composes its own tail from uiTexts_ instead.
const QString TfmOption::kFreeSpaceWarningTail = u'\n' + uiText(nullptr, ShellTx::OptionSpaceWarning);

// Any code other than SET_ERR_TB_SCOPE_2, even 0, yields the directory text, so call it only after
// a check has failed.
QString TfmOption::pageCheckText(int code) const {
    // SETERRDESP's texts, in the language.
    return uiText(uiTexts_, code == SET_ERR_TB_SCOPE_2 ? ShellTx::OptionNoSpace : ShellTx::OptionNoDirectory);
}

// Checks, writes, reloads and closes, in that order. Each early return leaves the dialog open and
// StSwPr untouched, so the user can correct the input and try again. The fields are read once, so
// the values that were checked are the ones written, even if a message box was open in between.
void TfmOption::btnOkClick() {
    const OptionFields f = fields();
    if (const QString refusal = communicationRefusal(f.s, uiTexts_); !refusal.isEmpty()) {
        showMessage(refusal);
        return;
    }
    if (const int code = optionPageChecks(f, freeSpace); code == SET_ERR_TB_SCOPE_2) {
        // Free space is a check of the hidden Scope page and can change any moment: it warns, it
        // never keeps the visible page's settings from being saved.
        showMessage(pageCheckText(code) + u'\n' + uiText(uiTexts_, ShellTx::OptionSpaceWarning));
    } else if (code) {
        // Any other nonzero code refuses Ok, whereas SET_ERR_TB_SCOPE_2 above shows its warning
        // and goes on to the write.
        showMessage(pageCheckText(code));
        return;
    }
    const QString path = configPath(g_.CurDir);
    // The result can be a failure, a plain success, or a success that carries a message. Only the
    // failure ends here; the last case shows its note and goes on.
    if (const FileResult written = writeOptionFile(path, f); !written) {
        showMessage(written.worded(uiTexts_) + u'\n' + uiText(uiTexts_, ShellTx::SettingsNotSaved));
        return;
    } else if (!written.message.isEmpty()) {
        showMessage(written.worded(uiTexts_));  // the unreadable old file was kept aside
    }
    {
        // StSwPr is read back from the file instead of being assigned from f.s, so the program
        // goes on with the values that FormCreate would load from the same file.
        const IniFile CfgFile(path);
        LoadPara(CfgFile, g_.CurDir, g_.StSwPr);
    }
    // Emitted after the reload, so receivers read the new StSwPr, and before done(), so directly
    // connected ones have run by the time exec() returns kMrOk.
    emit settingsReloaded();
    done(kMrOk);
}

// Only closes the dialog with its result; the widgets are not read, so nothing typed reaches
// StSwPr from here.
void TfmOption::btnCancelClick() {
    done(kMrCancel);
}
