#pragma once
// A message kept as catalogue texts (texts/catalogue.h, of any subsystem's catalogue) and the literal
// texts they name (paths, numbers, the system's own error strings), so that one result is worded in
// English for the command line and in the chosen language in a window. worded(nullptr) is the English
// text.
#include <QString>

#include <initializer_list>
#include <memory>
#include <vector>

#include "texts/catalogue.h"

struct LangTables;

class Reason {
  public:
    // What fills one placeholder: a literal text, or a reason worded in the same language. Implicit,
    // so that a reason is written Reason(FilesTx::..., {path, count, FilesTx::...}).
    class Arg {
      public:
        Arg(QString text) : text_(std::move(text)) {}
        Arg(const char *) = delete;  // a text in the code is a catalogue text or a QString on purpose
        Arg(int number) : text_(QString::number(number)) {}
        Arg(qint64 number) : text_(QString::number(number)) {}
        Arg(const UiTextEntry &entry) : sub_(std::make_shared<const Reason>(entry)) {}
        template <TextId E>
        Arg(E id) : Arg(textEntry(id)) {}
        Arg(Reason sub) : sub_(std::make_shared<const Reason>(std::move(sub))) {}
        QString worded(const LangTables *texts) const;

      private:
        QString text_;
        std::shared_ptr<const Reason> sub_;
    };

    Reason() = default;
    // The catalogue text `entry` (or `id` of a subsystem's catalogue), its %1, %2 ... filled by `args`
    // in order.
    Reason(const UiTextEntry &entry, std::initializer_list<Arg> args = {});
    template <TextId E>
    Reason(E id, std::initializer_list<Arg> args = {}) : Reason(textEntry(id), args) {}
    // A text that stays as it is in every language.
    static Reason literal(QString text);

    // Appends `next`, worded directly after this one.
    Reason &operator+=(const Reason &next);
    bool isEmpty() const { return parts_.empty(); }
    QString worded(const LangTables *texts) const;

  private:
    struct Part {
        const UiTextEntry *entry = nullptr;  // none: `literal` as it stands
        QString literal;
        std::vector<Arg> args;
    };
    std::vector<Part> parts_;
};
