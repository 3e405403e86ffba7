#include "params/paramag_logic.h"

QString ParaMagLogic::openFileCaption(const LangTables &tables, const QString &designText) const {
    if (File1ReadFlag && File2ReadFlag) return {};
    const int idx = File1ReadFlag ? 1 : 0;
    return idx < tables.ConstStr.size() ? tables.ConstStr.at(idx) : designText;
}
