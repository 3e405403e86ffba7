// The language-file loader: any file content, in either code page, must give tables of exactly as
// many entries as their sections have keys, and lookups that never fail.
#include "files/languagefile.h"
#include "fuzz/fuzzinput.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const QString path = fuzzScratchPath("language.ini");
    writeFuzzInput(path, data, size);

    // The first byte picks the code page, so both decoders see every kind of input.
    const UBYTE lang = size > 0 ? UBYTE(data[0] & 1) : 0;
    const LanguageFile file(path, languageCodec(lang));
    for (const char *section : {"Strings", "Messages"}) {
        const QString name = QLatin1String(section);
        const QStringList keys = file.sectionKeys(name);
        const QStringList table = file.table(
            name, name == QLatin1String("Strings") ? QStringLiteral("ConstStr") : QStringLiteral("Msg"));
        FUZZ_CHECK(table.size() == keys.size());
        for (const QString &key : keys) (void)file.text(name, key, QString());
    }
    // A window section as the translator reads it: the default comes back for a missing key.
    const QString sentinel = QStringLiteral("\x01unchanged");
    const QString caption =
        file.text(QStringLiteral("fmMain"), QStringLiteral("no such key.Caption"), sentinel);
    FUZZ_CHECK(caption == sentinel || file.sectionKeys(QStringLiteral("fmMain")).size() > 0);
    return 0;
}
