#pragma once
// Runtime translation of a window from a language file (prcSetFormLang).
//
// Section: the window's objectName; key ".Caption" is the window title. Components: every object
// below the window, depth first in creation order, including its menus but not other child windows.
// Objects without an objectName, Qt's own "qt_" children, the inner buttons of tab bars and controls
// marked with kDataTextProperty (their text is data, not a caption) are not components.
// Kinds, first match wins, so a component matches at most one:
//   radio group   RadioGroup                         Name.Caption (title), Name.Items[j] (j = 0..count-1)
//   group box     QGroupBox                          Name.Caption (title)
//   label         QLabel                             Name.Caption
//   button        QPushButton, QToolButton           Name.Caption
//   radio button  QRadioButton                       Name.Caption
//   check box     QCheckBox                          Name.Caption
//   tab page      page widget of a QTabWidget        Name.Caption (its tab text)
//   menu item     QAction, separators excepted       Name.Caption (a QMenu's title is its menuAction)
//   tree view     QTreeWidget                        Name.Items.TopLvlItems[j].Text (j = 0..2)
//   string grid   QTableWidget                       Name.Columns.Items[j].Title.Caption (j = 0..columns-1)
// Every lookup defaults to the current text, so a missing key leaves that text as it was.
#include <QList>
#include <QString>

class LanguageFile;
class QObject;
class QWidget;

// One translatable text of a window: its key and its current text.
struct TranslationEntry {
    QObject *component = nullptr;  // nullptr for the window's own ".Caption"
    QString key;
    QString text;
};

// Every key the window looks up, in the order prcSetFormLang applies them.
QList<TranslationEntry> translationEntries(QWidget *Form);

// Translates one window from an open language file.
void prcSetFormLang(QWidget *Form, const LanguageFile &IniFile);
