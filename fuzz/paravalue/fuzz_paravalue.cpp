// The value texts of a hand-made parameter file as a write and a compare read them: a row's Data,
// Min, Max, Dot and attribute texts, and a second Data text, all from the input. Whatever they hold,
// the check and the equality must not crash, a value the check passes must be one the register can
// hold, a parsed value must read back from its own text, and equality must be reflexive and
// symmetric.
//
// Input layout: texts separated by '\n' (UTF-8): Data, Min, Max, Dot, attribute word, other Data.
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>

#include "params/paravalue.h"

#define FUZZ_CHECK(cond)               \
    do {                               \
        if (!(cond)) __builtin_trap(); \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const QStringList f =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(u'\n');
    ParaRecord r;
    r.PR_NO = QStringLiteral("00-00");
    r.PR_CHK = kChecked;
    r.PR_ATT = kWritable;
    r.PR_DATA = f.value(0);
    r.PR_MIN = f.value(1);
    r.PR_MAX = f.value(2);
    r.PR_DOT = f.value(3);
    r.PR_ATT2 = f.value(4);
    const QString other = f.value(5);

    const std::optional<ValueFormat> format = valueFormat(r);
    for (int d = 0; d <= 3; ++d) {
        if (const std::optional<qint64> v = scaledInteger(r.PR_DATA, d))
            FUZZ_CHECK(scaledInteger(scaledText(*v, d), d) == v);
    }
    const std::optional<WriteProblem> problem = writeProblem(r, 0);
    if (!problem) {
        // Passed: the value is one the register holds, so the word sent is the value meant.
        FUZZ_CHECK(format);
        const std::optional<qint64> v = registerValue(r.PR_DATA, *format);
        FUZZ_CHECK(v && *v >= format->lowest() && *v <= format->highest());
    } else {
        FUZZ_CHECK(!problem->reason.isEmpty());
    }
    ParaRecord o = r;
    o.PR_DATA = other;
    FUZZ_CHECK(sameValue(r.PR_DATA, r, r.PR_DATA, r));
    FUZZ_CHECK(sameValue(r.PR_DATA, r, other, o) == sameValue(other, o, r.PR_DATA, r));
    return 0;
}
