// The settings loader (config.ini into StSwPr): any file content must load into a record whose every
// coded field lies in its range, and saving that record and loading it again must give it back.
#include "files/inifile.h"
#include "link/settings.h"
#include "fuzz/fuzzinput.h"

namespace {
bool sameRecord(const TStSwPr &a, const TStSwPr &b) {
    return a.STRCOMPORT == b.STRCOMPORT && a.ENBAUDRATE == b.ENBAUDRATE && a.ENPARITY == b.ENPARITY &&
           a.ENDATABITS == b.ENDATABITS && a.ENSTOPBITS == b.ENSTOPBITS && a.SLTREATERR == b.SLTREATERR &&
           a.SLRETRYTIME == b.SLRETRYTIME && a.BLMODERREN == b.BLMODERREN && a.BLCRCERREN == b.BLCRCERREN &&
           a.BLNORESERREN == b.BLNORESERREN && a.STRDIR == b.STRDIR && a.SLFILESIZE == b.SLFILESIZE &&
           a.SLDISKSPACE == b.SLDISKSPACE && a.SLSPACEFULL == b.SLSPACEFULL &&
           a.SLCOMMINTERVAL == b.SLCOMMINTERVAL && a.BLECHO == b.BLECHO && a.SLPARASTATION == b.SLPARASTATION;
}
// A value that survives an INI line as it is: no line break, no surrounding blanks.
bool storable(const QString &s) {
    return !s.contains(QLatin1Char('\n')) && !s.contains(QLatin1Char('\r')) && s == s.trimmed();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QString path = fuzzScratchPath("config.ini");
    static const QString curDir = QStringLiteral("/start");
    writeFuzzInput(path, data, size);

    FileResult problem;
    const TStSwPr s = loadSettings(path, curDir, &problem);
    for (const SettingKey &k : settingKeys()) {
        if (const auto *member = std::get_if<SLONG TStSwPr::*>(&k.field)) {
            const SLONG v = s.*(*member);
            const bool anyDrive = k.special == SettingKey::Special::OrAnyStation && v == cfg::kAnyDrive;
            FUZZ_CHECK(anyDrive || (v >= k.lo && v <= k.hi));
        }
    }
    FUZZ_CHECK(s.ENBAUDRATE >= BDRT_4800 && s.ENBAUDRATE <= BDRT_115200);
    FUZZ_CHECK(!s.STRDIR.isEmpty());

    // Round trip through the writer's spellings (in memory: no file is written).
    if (problem.ok() && storable(s.STRCOMPORT) && storable(s.STRDIR)) {
        IniFile again(fuzzScratchPath("none.ini"));
        SavePara(again, s, QString::number(s.SLCOMMINTERVAL));
        TStSwPr back;
        LoadPara(again, curDir, back);
        FUZZ_CHECK(sameRecord(s, back));
    }
    return 0;
}
