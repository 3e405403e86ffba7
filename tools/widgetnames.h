#pragma once
// Controls created with their objectName, which the translation and the tests find them by.
#include <QLabel>
#include <QLatin1String>

namespace toolsui {

template <typename W>
W *named(W *w, const char *name) {
    w->setObjectName(QLatin1String(name));
    return w;
}

inline QLabel *label(const char *name, const char *text) {
    return named(new QLabel(QLatin1String(text)), name);
}

}  // namespace toolsui
