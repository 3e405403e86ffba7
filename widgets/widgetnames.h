#pragma once
// Controls created with their objectName, which the translation and the tests find them by.
// Every helper takes the name first, then the text, then where the control goes.
#include <QString>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QWidget;

template <typename W>
W *named(W *w, const QString &name) {
    w->setObjectName(name);
    return w;
}

QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent = nullptr);
QPushButton *namedButton(const QString &name, const QString &text, QWidget *parent = nullptr);
QAction *namedAction(const QString &name, const QString &text, QMenu *menu);
// A menu under a menu bar or, when `parentMenu` is set, under another menu. Its menuAction carries
// the same name, because the translation finds a menu's title through its action.
QMenu *namedMenu(const QString &name, const QString &title, QMenuBar *bar, QMenu *parentMenu = nullptr);
