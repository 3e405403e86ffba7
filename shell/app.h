#pragma once
// The application: creates every window once, in the fixed start-up order, and owns them for the
// whole run. Windows are only shown and hidden afterwards.
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

#include "core/globals.h"
#include "texts/langtables.h"

class LanguageService;
class TfmCover;
class TfmPublic;
class TfmMain;
class TfmOption;
class TfmCmdSequence;
class TfmCmdSingle;
class TfmScope;
class TfmParaMag;
class TFmAbout;
class TFmClsFl;
class TFmComSet;
class TFmCpMd;
class TFmInput;
class TFmWrSel;
class TFmSave;
class TFmWrFin;
class TFmWrSet;
class TFmProgress;
class QWidget;
class MainStatus;
class UiState;

struct AppOptions {
    int splashMs = 5000;
    // When set, the port of this run (StSwPr.STRCOMPORT in memory, also after the Option dialog
    // reloads the settings); config.ini keeps the user's port.
    QString portOverride;
    // The port override is the built-in simulated drive (shown in the main window's status bar).
    bool simulatedDrive = false;
};

class App : public QObject {
    Q_OBJECT
  public:
    App(Globals &g, const AppOptions &options, QObject *parent = nullptr);
    ~App() override;

    // Shows the splash window; its timer then shows the main window. A settings file that exists but
    // cannot be read is reported here, once (see unreadableSettingsFiles).
    void start();

    // How the application tells the user about its files; a message box unless replaced (tests).
    std::function<void(const QString &text)> showMessage;

    // Instance names in the order the windows were created.
    const QStringList &creationOrder() const { return order_; }
    // The translated windows in the order the language is applied to them.
    QList<QWidget *> translatedWindows() const;

    LangTables &tables() { return tables_; }
    LanguageService &language() { return *language_; }

    TfmCover *fmCover() const { return fmCover_.get(); }
    TfmPublic *fmPublic() const { return fmPublic_.get(); }
    TfmMain *fmMain() const { return fmMain_.get(); }
    TfmOption *fmOption() const { return fmOption_.get(); }
    TfmCmdSequence *fmCmdSequence() const { return fmCmdSequence_.get(); }
    TfmCmdSingle *fmCmdSingle() const { return fmCmdSingle_.get(); }
    TfmScope *fmScope() const { return fmScope_.get(); }
    TfmParaMag *fmParaMag() const { return fmParaMag_.get(); }
    TFmAbout *FmAbout() const { return FmAbout_.get(); }
    TFmComSet *FmComSet() const { return FmComSet_.get(); }
    const MainStatus &status() const { return *status_; }
    UiState &uiState() { return *uiState_; }

  signals:
    // The main window was closed: the program ends.
    void programEnd();

  private:
    template <typename T, typename... Args>
    std::unique_ptr<T> create(Args &&...args);
    void applyPortOverride();
    // The main window's status bar takes Parameters Manage's drive link in the current language.
    void syncParaMagLink();
    void settingsChanged();
    void markToolDataTexts();

    Globals &g_;
    AppOptions options_;
    QStringList settingsProblems_;
    LangTables tables_;
    std::unique_ptr<LanguageService> language_;
    std::unique_ptr<MainStatus> status_;
    // Window layouts and file-dialog folders (config/ui.ini); outlives the windows it watches.
    std::unique_ptr<UiState> uiState_;
    QStringList order_;
    // Declared in creation order, so they are destroyed in reverse.
    std::unique_ptr<TfmCover> fmCover_;
    std::unique_ptr<TfmPublic> fmPublic_;
    std::unique_ptr<TfmMain> fmMain_;
    std::unique_ptr<TfmOption> fmOption_;
    std::unique_ptr<TfmCmdSequence> fmCmdSequence_;
    std::unique_ptr<TfmCmdSingle> fmCmdSingle_;
    std::unique_ptr<TfmScope> fmScope_;
    std::unique_ptr<TfmParaMag> fmParaMag_;
    std::unique_ptr<TFmAbout> FmAbout_;
    std::unique_ptr<TFmClsFl> FmClsFl_;
    std::unique_ptr<TFmComSet> FmComSet_;
    std::unique_ptr<TFmCpMd> FmCpMd_;
    std::unique_ptr<TFmInput> FmInput_;
    std::unique_ptr<TFmWrSel> FmWrSel_;
    std::unique_ptr<TFmSave> FmSave_;
    std::unique_ptr<TFmWrFin> FmWrFin_;
    std::unique_ptr<TFmWrSet> FmWrSet_;
    std::unique_ptr<TFmProgress> FmProgress_;
};
