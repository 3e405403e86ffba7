#pragma once
// UiState: how the user left the windows (size, position, splitters) and the folder each kind of file
// was last opened from or saved to, kept in config/ui.ini beside the settings. A file of its own: the
// settings files keep exactly their keys, and a lost or damaged ui.ini only costs the layout. Other
// sections of ui.ini (a recent-files list) are kept as they are. Every window it tracks opens within
// the available area of its screen, with its stored geometry or its built-in one. UI thread only.
#include <QMap>
#include <QObject>
#include <QRect>
#include <QString>

#include "files/safefile.h"

class QWidget;

inline const QString kUiStateFile = QStringLiteral("config/ui.ini");

// `frame` moved, and shrunk where it is larger, so that it lies within `available` (unchanged when
// `available` is empty).
QRect fitFrameWithin(const QRect &frame, const QRect &available);

class UiState : public QObject {
    Q_OBJECT
  public:
    // Reads `path`; an empty path remembers for this run only and writes nothing.
    explicit UiState(QString path = QString(), QObject *parent = nullptr);

    const QString &path() const { return path_; }

    // Gives the window (not shown yet) its stored size, position and splitter positions, fits it into
    // its screen whenever it is shown, and stores them whenever it is hidden. Its objectName is the
    // key; so is each splitter's within it.
    void track(QWidget *window);
    bool hasGeometry(const QString &window) const { return geometry_.contains(window); }
    void restore(QWidget *window) const;
    void remember(const QWidget *window);
    // Moves and, where it is larger, shrinks the window (a normal one: not maximised, full-screen or
    // minimised) so that its frame lies within the available area of its screen (the desktop's panels
    // left out). Before the window was first shown the frame is the style's estimate.
    static void fitToScreen(QWidget *window);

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
