/*
 * Turns a window into a flat sequence of text slots, each a key with a getter and a setter, and
 * lets a visitor run over them. The object tree is walked first to collect the components, then
 * each component yields the slots of its kind. Listing the entries and translating the window are
 * two visitors over this same sequence, so their keys and order cannot drift apart. Slots hold raw
 * pointers and indexes and are meant to be used at once, while the window is unchanged.
 */
#include "widgets/translator.h"

#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>

#include <functional>

#include "files/languagefile.h"
#include "widgets/dialogparts.h"
#include "widgets/radiogroup.h"

namespace {

// Upper limit: a tree with five top-level items gets keys for 0 to 2, a tree with one only for 0.
constexpr int kTreeTopLevelKeys = 3;

// One text of a component: where it is looked up and how it is read and written.
struct TextSlot {
    QString key;
    std::function<QString()> get;
    std::function<void(const QString &)> set;
};

// Decides only whether the object itself has keys. The walk still goes into the children of an
// object refused here.
bool isComponent(const QObject *o) {
    const QString name = o->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_"))) return false;
    if (o->property(kDataTextProperty).toBool()) return false;
    return !qobject_cast<const QTabBar *>(o->parent());
}

// Children in creation order. A stack raises its current page, which moves it to the end of the
// child list, so its pages are taken by page index instead.
QObjectList orderedChildren(QObject *parent) {
    auto *stack = qobject_cast<QStackedWidget *>(parent);
    if (!stack) return parent->children();
    QObjectList out;
    for (int i = 0; i < stack->count(); ++i) out << stack->widget(i);
    // The rest, such as the stack's layout, follows the pages; the check keeps a page from being
    // listed twice.
    for (QObject *c : parent->children())
        if (!out.contains(c)) out << c;
    return out;
}

// Appends a parent before its children. An unnamed container is left out of the list, but named
// controls inside it are still found.
void collectComponents(QObject *parent, QList<QObject *> &out) {
    for (QObject *c : orderedChildren(parent)) {
        const auto *w = qobject_cast<QWidget *>(c);
        // Skips a child window with everything below it, since it has a section of its own. A menu
        // is a window to Qt as well, so it is let through explicitly.
        if (w && w->isWindow() && !qobject_cast<const QMenu *>(w)) continue;
        if (isComponent(c)) out << c;
        collectComponents(c, out);
    }
}

// A QTabWidget keeps its pages in an inner stack, so the tab widget is the page's grandparent.
// Returns null for anything else, including a widget in that stack which is not a page; `index` is
// meaningful only with a non-null result.
QTabWidget *tabWidgetOfPage(QObject *o, int *index) {
    auto *w = qobject_cast<QWidget *>(o);
    auto *stack = w ? qobject_cast<QStackedWidget *>(w->parentWidget()) : nullptr;
    auto *tabs = stack ? qobject_cast<QTabWidget *>(stack->parentWidget()) : nullptr;
    if (!tabs) return nullptr;
    *index = tabs->indexOf(w);
    return *index >= 0 ? tabs : nullptr;
}

QString captionKey(const QObject *o) {
    return o->objectName() + QStringLiteral(".Caption");
}

// The order of the casts matters: a RadioGroup is also a QGroupBox and would lose its item keys if
// the group box came first. The tab-page case comes last, so a page that is itself a group box
// gets its title translated, not its tab text. An object of no known kind gives an empty list.
QList<TextSlot> textSlots(QObject *o) {
    QList<TextSlot> out;
    if (auto *rg = qobject_cast<RadioGroup *>(o)) {
        out << TextSlot{captionKey(o), [rg] { return rg->title(); },
                        [rg](const QString &t) { rg->setTitle(t); }};
        for (int j = 0; j < rg->count(); ++j)
            out << TextSlot{o->objectName() + QStringLiteral(".Items[%1]").arg(j),
                            [rg, j] { return rg->itemText(j); },
                            [rg, j](const QString &t) { rg->setItemText(j, t); }};
    } else if (auto *gb = qobject_cast<QGroupBox *>(o)) {
        out << TextSlot{captionKey(o), [gb] { return gb->title(); },
                        [gb](const QString &t) { gb->setTitle(t); }};
    } else if (auto *lbl = qobject_cast<QLabel *>(o)) {
        out << TextSlot{captionKey(o), [lbl] { return lbl->text(); },
                        [lbl](const QString &t) { lbl->setText(t); }};
    } else if (auto *btn = qobject_cast<QAbstractButton *>(o)) {
        out << TextSlot{captionKey(o), [btn] { return btn->text(); },
                        [btn](const QString &t) { btn->setText(t); }};
    } else if (auto *act = qobject_cast<QAction *>(o)) {
        if (!act->isSeparator())
            out << TextSlot{captionKey(o), [act] { return act->text(); },
                            [act](const QString &t) { act->setText(t); }};
    } else if (auto *tree = qobject_cast<QTreeWidget *>(o)) {
        const int n = qMin(kTreeTopLevelKeys, tree->topLevelItemCount());
        for (int j = 0; j < n; ++j)
            out << TextSlot{o->objectName() + QStringLiteral(".Items.TopLvlItems[%1].Text").arg(j),
                            [tree, j] { return tree->topLevelItem(j)->text(0); },
                            [tree, j](const QString &t) { tree->topLevelItem(j)->setText(0, t); }};
    } else if (auto *grid = qobject_cast<QTableView *>(o); grid && grid->model()) {
        // Column titles live in the model's horizontal header, whether the grid holds items or
        // reads its cells from a model of its own.
        QAbstractItemModel *model = grid->model();
        for (int j = 0; j < model->columnCount(); ++j)
            out << TextSlot{o->objectName() + QStringLiteral(".Columns.Items[%1].Title.Caption").arg(j),
                            [model, j] { return model->headerData(j, Qt::Horizontal).toString(); },
                            [model, j](const QString &t) { model->setHeaderData(j, Qt::Horizontal, t); }};
    } else {
        int index = -1;
        if (QTabWidget *tabs = tabWidgetOfPage(o, &index))
            out << TextSlot{captionKey(o), [tabs, index] { return tabs->tabText(index); },
                            [tabs, index](const QString &t) { tabs->setTabText(index, t); }};
    }
    return out;
}

// The window's own caption, then every component's texts in creation order.
template <typename Visit>
void forEachSlot(QWidget *Form, Visit visit) {
    // The window is not among its own children, so its title is visited separately, with a null
    // component.
    visit(nullptr, TextSlot{QStringLiteral(".Caption"), [Form] { return Form->windowTitle(); },
                            [Form](const QString &t) { Form->setWindowTitle(t); }});
    // The list is complete before the first visit, so a setter that changes the child order cannot
    // disturb the walk.
    QList<QObject *> components;
    collectComponents(Form, components);
    for (QObject *c : components)
        for (const TextSlot &s : textSlots(c)) visit(c, s);
}

}  // namespace

QList<TranslationEntry> translationEntries(QWidget *Form) {
    QList<TranslationEntry> out;
    forEachSlot(Form, [&out](QObject *c, const TextSlot &s) { out << TranslationEntry{c, s.key, s.get()}; });
    return out;
}

void prcSetFormLang(QWidget *Form, const LanguageFile &IniFile) {
    const QString section = Form->objectName();
    // The getter runs before the setter and supplies the default. After an earlier translation
    // that default is the previous language's text, not the one the window was built with.
    forEachSlot(Form, [&](QObject *, const TextSlot &s) { s.set(IniFile.text(section, s.key, s.get())); });
}
