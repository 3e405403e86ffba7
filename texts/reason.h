#pragma once
// A message kept as catalogue texts (core/uitexts.h) and the literal texts they name (paths,
// numbers, the system's own error strings), so that one result is worded in English for the command
// line and in the chosen language in a window. worded(nullptr) is the English text.
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "texts/uitexts.h"

struct LangTables;

class Reason {
  public:
    // What fills one placeholder: a literal text, or a reason worded in the same language. Implicit,
    // so that a reason is written Reason(Tx::..., {path, count, Tx::...}).
    class Arg {
      public:
        Arg(QString text) : text_(std::move(text)) {}
        Arg(const char *) = delete;  // a text in the code is a catalogue text or a QString on purpose
        Arg(int number) : text_(QString::number(number)) {}
        Arg(qint64 number) : text_(QString::number(number)) {}
        Arg(Tx id) : sub_(std::make_shared<const Reason>(id)) {}
        Arg(Reason sub) : sub_(std::make_shared<const Reason>(std::move(sub))) {}
        QString worded(const LangTables *texts) const;

      private:
        QString text_;
        std::shared_ptr<const Reason> sub_;
    };

    Reason() = default;
    // Text `id` of the catalogue, its %1, %2 ... filled by `args` in order.
    Reason(Tx id, std::initializer_list<Arg> args = {});
    // A text that stays as it is in every language.
    static Reason literal(QString text);

    // Appends `next`, worded directly after this one.
    Reason &operator+=(const Reason &next);
    bool isEmpty() const { return parts_.empty(); }
    QString worded(const LangTables *texts) const;

  private:
    struct Part {
        std::optional<Tx> id;  // none: `literal` as it stands
        QString literal;
        std::vector<Arg> args;
    };
    std::vector<Part> parts_;
};
