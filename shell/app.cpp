#include "shell/app.h"

#include <QLabel>
#include <QMessageBox>

#include "files/appdirs.h"
#include "link/linktransport.h"
#include "link/tfmpublic.h"
#include "params/choicedialogs.h"
#include "params/drivesession.h"
#include "params/fminput.h"
#include "params/fmparamag.h"
#include "params/fmprogress.h"
#include "params/fmwrsel.h"
#include "scope/fmscope.h"
#include "shell/fmabout.h"
#include "shell/fmcomset.h"
#include "shell/fmcover.h"
#include "shell/fmmain.h"
#include "shell/fmoption.h"
#include "shell/mainstatus.h"
#include "shell/serialtexts.h"
#include "shell/shellsettings.h"
#include "tools/fmcmdsequence.h"
#include "tools/fmcmdsingle.h"
#include "widgets/dialogparts.h"
#include "widgets/languageservice.h"
#include "widgets/uistate.h"

template <typename T, typename... Args>
std::unique_ptr<T> App::create(Args &&...args) {
    auto w = std::make_unique<T>(std::forward<Args>(args)...);
    order_ << w->objectName();
    return w;
}

App::App(Globals &g, const AppOptions &options, QObject *parent) : QObject(parent), g_(g), options_(options) {
    // The language files are among the shipped files; the user's files are found against the
    // current directory, which the main window's creation (window 3) reads into CurDir.
    language_ = std::make_unique<LanguageService>(QString(), tables_);
    status_ = std::make_unique<MainStatus>();

    fmCover_ = create<TfmCover>(options_.splashMs);
    fmPublic_ = std::make_unique<TfmPublic>(g_);
    fmPublic_->setObjectName(QStringLiteral("fmPublic"));
    order_ << fmPublic_->objectName();
    // portLost comes from the link thread: status_ as context makes it queued to this thread.
    connect(&fmPublic_->link(), &LinkChannel::openChanged, status_.get(), &MainStatus::openChanged);
    connect(&fmPublic_->link(), &LinkChannel::portLost, status_.get(), &MainStatus::portLost);
    status_->setLineStats([link = &fmPublic_->link()] { return link->lineStats(); });
    fmMain_ = create<TfmMain>(g_, *language_);
    g_.DataDir = appDirs().dataDir;
    language_->setBaseDir(g_.DataDir);
    // Checked before the Option dialog loads config.ini; the user is told once, at start().
    settingsProblems_ = unreadableSettingsFiles(g_.CurDir);
    fmOption_ = create<TfmOption>(g_);
    applyPortOverride();
    fmCmdSequence_ = create<TfmCmdSequence>(g_, *fmPublic_);
    fmCmdSingle_ = create<TfmCmdSingle>(g_, *fmPublic_);
    fmScope_ = create<TfmScope>(g_, *fmPublic_);
    fmParaMag_ = create<TfmParaMag>(g_, *fmPublic_, tables_);
    // Beside the settings in the working folder; read once the main window has found it (CurDir).
    uiState_ = std::make_unique<UiState>(g_.CurDir + QLatin1Char('/') + kUiStateFile);
    UiState::setShared(uiState_.get());
    for (QWidget *w : std::initializer_list<QWidget *>{fmMain_.get(), fmCmdSequence_.get(),
                                                       fmCmdSingle_.get(), fmScope_.get(), fmParaMag_.get()})
        uiState_->track(w);
    fmParaMag_->useRecentFiles(uiState_->path());
    FmAbout_ = create<TFmAbout>(readHomePage(config2Path(g_.CurDir)));
    FmClsFl_ = create<TFmClsFl>();
    FmComSet_ = create<TFmComSet>(g_.CurDir);
    FmCpMd_ = create<TFmCpMd>();
    FmInput_ = create<TFmInput>();
    FmWrSel_ = create<TFmWrSel>();
    FmSave_ = create<TFmSave>();
    FmWrFin_ = create<TFmWrFin>();
    FmWrSet_ = create<TFmWrSet>();
    FmProgress_ = create<TFmProgress>();

    fmParaMag_->setDialogs(FmInput_.get(), FmClsFl_.get(), FmCpMd_.get(), FmSave_.get());
    fmParaMag_->setDriveDialogs(FmWrSet_.get(), FmWrSel_.get(), FmWrFin_.get(), FmProgress_.get(),
                                FmAbout_.get());
    fmParaMag_->storeComSetup = [this] {
        return writeSerialTexts(config2Path(g_.CurDir), FmComSet_->texts());
    };

    markToolDataTexts();
    language_->setForms(translatedWindows());
    language_->setBtnCapHandler([this] { fmParaMag_->SetBtnCap(); });
    language_->setAppliedHandler([this] {
        fmParaMag_->applyTexts();
        syncParaMagLink();
        status_->languageChanged();
    });
    status_->setTexts(&tables_);
    fmMain_->setLanguage(&tables_);
    fmOption_->setLanguage(&tables_);
    FmComSet_->setLanguage(&tables_);
    fmCmdSequence_->setLanguage(&tables_);
    fmCmdSingle_->setLanguage(&tables_);
    fmScope_->setTexts(tables_);
    fmMain_->mayClose = [this] { return fmParaMag_->mayClose(); };
    fmParaMag_->openSettings = [this] { fmMain_->mnLv2SettingClick(); };
    fmParaMag_->selectLanguage = [this](UBYTE langId) { fmMain_->prcMnSetLang(langId); };
    fmMain_->showMessage = [this](const QString &text) { showMessage(text); };
    connect(&fmParaMag_->session(), &DriveSession::changed, status_.get(), [this] { syncParaMagLink(); });
    fmMain_->setWindows({fmCmdSequence_.get(), fmCmdSingle_.get(), fmScope_.get(), fmParaMag_.get(),
                         fmOption_.get(), FmAbout_.get()});
    // Maximised the first time; afterwards as the user left it (its stored geometry holds the state).
    connect(fmCover_.get(), &TfmCover::mainWindowRequested, fmMain_.get(), [this] {
        if (uiState_->hasGeometry(fmMain_->objectName()))
            fmMain_->show();
        else
            fmMain_->showMaximized();
    });
    connect(fmMain_.get(), &TfmMain::programEnd, this, &App::programEnd);
    connect(fmMain_.get(), &TfmMain::fileMessage, this, [this](const QString &text) { showMessage(text); });
    showMessage = [](const QString &text) { QMessageBox::warning(nullptr, PRODUCT_NAME, text); };
    connect(fmOption_.get(), &TfmOption::settingsReloaded, this, &App::settingsChanged);
    connect(FmComSet_.get(), &TFmComSet::linkSaved, fmOption_.get(), &TfmOption::reloadSettings);
    status_->setSimulated(options_.simulatedDrive);
    status_->setSettings(g_.StSwPr);
    fmMain_->setStatus(*status_);
}

App::~App() {
    if (UiState::shared() == uiState_.get()) UiState::setShared(nullptr);
}

void App::start() {
    // Once its delay has passed the splash has shown the main window and stays hidden.
    if (fmCover_->tmDelay.isActive()) fmCover_->show();
    if (!settingsProblems_.isEmpty()) {
        const QString text = settingsProblems_.join(QStringLiteral("\n\n"));
        settingsProblems_.clear();
        showMessage(text);
    }
}

void App::markToolDataTexts() {
    // Port state, run state and counters show values: a language change must not overwrite them.
    for (QWidget *w : std::initializer_list<QWidget *>{
             fmCmdSingle_->staPanel0, fmCmdSingle_->staPanel1, fmCmdSequence_->lblSta,
             fmCmdSequence_->lblSendCt, fmCmdSequence_->lblModErrCt, fmCmdSequence_->lblCrcErrCt,
             fmCmdSequence_->lblTmOutCt, fmCmdSequence_->lblOverlap, fmCmdSequence_->staPanel0,
             fmMain_->staPort, fmMain_->staDrive, fmMain_->staLink, fmMain_->staParaLink})
        markAsDataText(w);
}

void App::syncParaMagLink() {
    DriveSession &session = fmParaMag_->session();
    status_->setDriveLink(session.link().isOpen() ? session.statusText() : QString());
}

void App::applyPortOverride() {
    if (options_.portOverride.isEmpty()) return;
    // The override is a serial device (the simulated drive's pseudo-terminal), whatever link the
    // settings choose.
    g_.StSwPr.STRCOMPORT = options_.portOverride;
    chooseTransport(g_.StSwPr, *transportForScheme({}));
}

void App::settingsChanged() {
    applyPortOverride();
    status_->setSettings(g_.StSwPr);
    // A port in use (or lost) takes the new settings now, so the status bar never shows settings
    // other than the ones on the line; a closed port waits for the next window that needs it.
    if (status_->link() == MainStatus::Link::Closed) return;
    if (const PortError e = fmPublic_->OpenComPort(); !e.ok()) showMessage(e.message());
}

QList<QWidget *> App::translatedWindows() const {
    return {FmAbout_.get(),     FmClsFl_.get(),       FmComSet_.get(), FmCpMd_.get(),   FmInput_.get(),
            fmParaMag_.get(),   FmSave_.get(),        FmWrFin_.get(),  FmWrSel_.get(),  FmWrSet_.get(),
            fmCmdSingle_.get(), fmCmdSequence_.get(), fmMain_.get(),   fmOption_.get(), FmProgress_.get()};
}
