#pragma once
// Text on a background the program fixes itself (white rows, the info-background rows, teal headers,
// the difference cells, the lamps): the desktop's palette says nothing about such a background, so the
// text colour is chosen from the background, never from the palette. UI thread only.
#include <QColor>

class QWidget;

// The Windows info-background colour ("clInfoBk"), the same on every desktop.
inline const QColor kInfoBackground = QColor(0xFF, 0xFF, 0xE1);

// Black on a light background, white on a dark one (by the background's relative luminance).
QColor readableTextOn(const QColor &background);

// Fills `w` (a label, a status panel) with `background` and gives its text readableTextOn() that
// background: a status colour the program fixes, which reads in any palette.
void setFixedBackground(QWidget *w, const QColor &background);
// Back to the palette's own window and text colours.
void clearFixedBackground(QWidget *w);
