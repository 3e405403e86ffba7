#pragma once
// UiState: how the user left the windows (size, position, splitters) and the folder each kind of file
// was last opened from or saved to, kept in config/ui.ini beside the settings. A file of its own: the
// settings files keep exactly their keys, and a lost or damaged ui.ini only costs the layout. Other
// sections of ui.ini (a recent-files list) are kept as they are. UI thread only.
#include <QMap>
#include <QObject>
#include <QString>

#include "core/safefile.h"

class QWidget;

inline const QString kUiStateFile = QStringLiteral("config/ui.ini");

class UiState : public QObject {
    Q_OBJECT
  public:
    // Reads `path`; an empty path remembers for this run only and writes nothing.
    explicit UiState(QString path = QString(), QObject *parent = nullptr);

    const QString &path() const { return path_; }

    // Gives the window (not shown yet) its stored size, position and splitter positions, and stores
    // them whenever it is hidden. Its objectName is the key; so is each splitter's within it.
    void track(QWidget *window);
    bool hasGeometry(const QString &window) const { return geometry_.contains(window); }
    void restore(QWidget *window) const;
    void remember(const QWidget *window);

    // The folder of the file last chosen for `kind` ("dat", "seq", ...); empty when none yet.
    QString lastFolder(const QString &kind) const { return folders_.value(kind); }
    // Remembers the folder of `file` for `kind` and writes ui.ini.
    void chosen(const QString &kind, const QString &file);

    // Writes the remembered state into ui.ini (other sections kept); ok without a path.
    FileResult save() const;

    // The program's instance, used by the file dialogs; null until the application sets one.
    static UiState *shared();
    static void setShared(UiState *state);

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    QString path_;
    QMap<QString, QByteArray> geometry_;   // window -> saveGeometry()
    QMap<QString, QByteArray> splitters_;  // "window.splitter" -> saveState()
    QMap<QString, QString> folders_;       // kind -> folder
};
