/*
 * Holds three maps in memory, for window geometry, splitter states and folders, and mirrors them
 * in an ini file. The constructor fills the maps; tracking a window applies its entries and
 * installs this object as its event filter. From then on a show event fits the window to its
 * screen, and a hide event records its layout and writes the file. Choosing a file updates its
 * folder and writes at once. With an empty path the maps work the same, but nothing is read or
 * written.
 */
#include "widgets/uistate.h"

#include <QEvent>
#include <QFileInfo>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QWidget>

#include "files/inifile.h"

namespace {
constexpr char kWindows[] = "Windows";
constexpr char kSplitters[] = "Splitters";
constexpr char kFolders[] = "Folders";

// Not owned: whoever sets it keeps the object alive for as long as it is set here.
UiState *sharedState = nullptr;

// The window's name comes first, so splitters of the same name in two windows keep separate
// entries.
QString splitterKey(const QWidget *window, const QSplitter *s) {
    return window->objectName() + QLatin1Char('.') + s->objectName();
}

// The named splitters of a window, not of the windows it is the parent of; unnamed ones have no
// stable key and are left as built.
QList<QSplitter *> namedSplitters(const QWidget *window) {
    QList<QSplitter *> out;
    // findChildren also descends into child windows; comparing window() drops their splitters,
    // which are stored under their own window's name.
    for (QSplitter *s : window->findChildren<QSplitter *>())
        if (!s->objectName().isEmpty() && s->window() == window) out << s;
    return out;
}
// The window's frame around its client area: as the window system reported it once the window was
// shown, else the style's title bar and frame.
QMargins frameMargins(const QWidget *window) {
    const QRect frame = window->frameGeometry(), client = window->geometry();
    // A client area starting at x = 104 inside a frame starting at x = 100 gives a left margin of
    // 4.
    if (frame != client)
        return {client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                frame.bottom() - client.bottom()};
    const int border = window->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, window);
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    return {border, title + border, border, border};
}
}  // namespace

// The size is cut first, so each later move can succeed without pushing the opposite edge out.
// With 1920 pixels available from x = 0, a frame 400 wide at x = 1800 ends at 2199, is moved to
// end at 1919 and so starts at 1520.
QRect fitFrameWithin(const QRect &frame, const QRect &available) {
    if (available.isEmpty()) return frame;
    QRect r(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (r.right() > available.right()) r.moveRight(available.right());
    if (r.bottom() > available.bottom()) r.moveBottom(available.bottom());
    if (r.left() < available.left()) r.moveLeft(available.left());
    if (r.top() < available.top()) r.moveTop(available.top());
    return r;
}

void UiState::fitToScreen(QWidget *window) {
    if (window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized)) return;
    const QScreen *screen = window->screen();
    if (!screen) return;
    const QMargins margins = frameMargins(window);
    // The outer frame is what must fit, but setGeometry() takes the client area, so the margins
    // are added here and removed again below.
    const QRect frame = window->geometry().marginsAdded(margins);
    const QRect fitted = fitFrameWithin(frame, screen->availableGeometry());
    if (fitted != frame) window->setGeometry(fitted.marginsRemoved(margins));
}

UiState::UiState(QString path, QObject *parent) : QObject(parent), path_(std::move(path)) {
    if (path_.isEmpty()) return;
    const IniFile f(path_);
    // Geometry and splitter states are binary, so they are stored as Base64; folders are plain
    // text.
    for (const QString &key : f.sectionKeys(kWindows))
        geometry_.insert(key, QByteArray::fromBase64(f.readBytes(kWindows, key.toUtf8().constData())));
    for (const QString &key : f.sectionKeys(kSplitters))
        splitters_.insert(key, QByteArray::fromBase64(f.readBytes(kSplitters, key.toUtf8().constData())));
    for (const QString &key : f.sectionKeys(kFolders))
        folders_.insert(key, f.readString(kFolders, key.toUtf8().constData()));
}

void UiState::track(QWidget *window) {
    restore(window);
    window->installEventFilter(this);
}

// Entries that are not stored are skipped, which leaves the window or splitter as it was built.
void UiState::restore(QWidget *window) const {
    if (const auto g = geometry_.find(window->objectName()); g != geometry_.end())
        window->restoreGeometry(*g);
    for (QSplitter *s : namedSplitters(window))
        if (const auto st = splitters_.find(splitterKey(window, s)); st != splitters_.end())
            s->restoreState(*st);
}

void UiState::remember(const QWidget *window) {
    // Unnamed windows would all share the empty key and overwrite each other's geometry.
    if (window->objectName().isEmpty()) return;
    geometry_.insert(window->objectName(), window->saveGeometry());
    for (const QSplitter *s : namedSplitters(window))
        splitters_.insert(splitterKey(window, s), s->saveState());
}

void UiState::chosen(const QString &kind, const QString &file) {
    // A cancelled file dialog returns an empty path; the folder remembered before is kept.
    if (file.isEmpty()) return;
    folders_.insert(kind, QFileInfo(file).absolutePath());
    save();
}

FileResult UiState::save() const {
    if (path_.isEmpty()) return {};
    IniFile f(path_);  // read again: the sections others keep in the file stay
    // Writes every entry in the maps, including those loaded for windows that were not opened in
    // this run.
    for (auto it = geometry_.begin(); it != geometry_.end(); ++it)
        f.writeBytes(kWindows, it.key().toUtf8().constData(), it.value().toBase64());
    for (auto it = splitters_.begin(); it != splitters_.end(); ++it)
        f.writeBytes(kSplitters, it.key().toUtf8().constData(), it.value().toBase64());
    for (auto it = folders_.begin(); it != folders_.end(); ++it)
        f.writeString(kFolders, it.key().toUtf8().constData(), it.value());
    return f.save();
}

bool UiState::eventFilter(QObject *watched, QEvent *event) {
    // Shown by the program: before it is on the screen, its stored or built-in geometry is fitted.
    if (event->type() == QEvent::Show && !event->spontaneous()) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow()) fitToScreen(w);
    }
    // Hidden by the program or the user, not minimised: the layout as the user left it.
    if (event->type() == QEvent::Hide && !event->spontaneous()) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && w->isWindow()) {
            remember(w);
            save();
        }
    }
    // The event is only observed; the window still gets it.
    return QObject::eventFilter(watched, event);
}

UiState *UiState::shared() {
    return sharedState;
}

void UiState::setShared(UiState *state) {
    sharedState = state;
}
