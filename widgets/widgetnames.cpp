/*
 * Creates labels, buttons, actions and menus through Qt and hands each to named(), which sets the
 * objectName and returns it.
 */
#include "widgets/widgetnames.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>

QLabel *namedLabel(const QString &name, const QString &text, QWidget *parent) {
    return named(new QLabel(text, parent), name);
}

QPushButton *namedButton(const QString &name, const QString &text, QWidget *parent) {
    return named(new QPushButton(text, parent), name);
}

QAction *namedAction(const QString &name, const QString &text, QMenu *menu) {
    return named(menu->addAction(text), name);
}

QMenu *namedMenu(const QString &name, const QString &title, QMenuBar *bar, QMenu *parentMenu) {
    // parentMenu wins when both are given; bar is dereferenced only without it, so one must be
    // non-null.
    QMenu *m = parentMenu ? parentMenu->addMenu(title) : bar->addMenu(title);
    named(m->menuAction(), name);
    return named(m, name);
}
