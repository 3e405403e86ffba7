/*
 * Stores a message as a list of parts and builds the string only in worded(). There a part without
 * an entry is copied as it stands, and an argument holding a nested reason calls worded() again
 * with the same texts.
 */
#include "texts/reason.h"

QString Reason::Arg::worded(const LangTables *texts) const {
    return sub_ ? sub_->worded(texts) : text_;
}

Reason::Reason(const UiTextEntry &entry, std::initializer_list<Arg> args) {
    parts_.push_back(Part{&entry, {}, std::vector<Arg>(args)});
}

Reason Reason::literal(QString text) {
    Reason r;
    r.parts_.push_back(Part{nullptr, std::move(text), {}});
    return r;
}

Reason &Reason::operator+=(const Reason &next) {
    parts_.insert(parts_.end(), next.parts_.begin(), next.parts_.end());
    return *this;
}

QString Reason::worded(const LangTables *texts) const {
    QString out;
    for (const Part &p : parts_) {
        if (!p.entry) {
            out += p.literal;
            continue;
        }
        // One pass over the text: what an argument brings in (a path holding "%2") is not filled again.
        const QString text = uiText(texts, *p.entry);
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == u'%' && i + 1 < text.size() && text.at(i + 1).isDigit()) {
                const int n = text.at(i + 1).digitValue();
                // A placeholder is one digit long: "%12" is argument 1 followed by a plain 2. A
                // number without an argument, such as %0, or %3 with two arguments, stays in the
                // text.
                if (n >= 1 && n <= int(p.args.size())) {
                    out += p.args[size_t(n - 1)].worded(texts);
                    ++i;
                    continue;
                }
            }
            out += c;
        }
    }
    return out;
}
