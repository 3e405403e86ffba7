#pragma once
// Names the Parameters Manage window offers for its files: the name a save dialog suggests for a
// table, and the list of recently used parameter files of the File menu. No widgets; the window
// shows and forwards. Thread: user-interface thread.
#include <QDate>
#include <QString>
#include <QStringList>

#include "files/safefile.h"
#include "params/paratable.h"

// The name a save dialog offers for table t: a loaded file's own name (Save As), or for a table
// read from the drive the drive's model and the day, "<model>_2026-12-16.xml". Characters a file
// name cannot hold on any platform become "_"; an unknown model gives "Drive_<date>.xml".
QString suggestedSaveName(const ParaTables &tables, UBYTE t, const QDate &today);

// The recent parameter files, newest first, at most kMaxRecentFiles, each path once. Kept in the
// [RecentFiles] section of config/ui.ini (keys File1 … File8); the other sections stay as they are.
class RecentFiles {
  public:
    static constexpr int kMaxRecentFiles = 8;

    // Reads the list from `iniPath`; an empty path keeps the list for this run only.
    explicit RecentFiles(QString iniPath = QString());

    const QStringList &files() const { return files_; }
    // A file was opened or saved: it moves to the front; the oldest beyond the limit drops out.
    void add(const QString &path);
    // A file that is gone (chosen from the menu and not found) leaves the list.
    void remove(const QString &path);
    // Writes the list; ok without a path.
    FileResult save() const;

  private:
    QString iniPath_;
    QStringList files_;
};
