// Messages kept in parts: the English of worded(nullptr) is what the command line prints, and the
// same parts are worded in the chosen language from the shipped language file.
#include <QtTest>

#include "files/filetexts.h"
#include "files/inifile.h"
#include "files/languagefile.h"
#include "files/safefile.h"
#include "params/paramstexts.h"
#include "texts/langtables.h"
#include "texts/reason.h"

// QTest keeps table cells as QVariant, so Reason must be a known metatype before addColumn and
// QFETCH can use it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Reason)

class TstReason : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void worded_data();
    void worded();
    void fileResultsInTheLanguage();

  private:
    // Filled once by initTestCase before the other tests run, and only read after that.
    LangTables chinese_;
};

void TstReason::initTestCase() {
    const LanguageFile file(QStringLiteral(VELMORA_SOURCE_DIR "/config/simple chinese.ini"),
                            languageCodec(0));
    // Without this check a missing language file would leave the table empty. The wording would
    // then fall back to English, and the failures would show up far from their cause.
    QVERIFY(file.exists());
    chinese_.Texts = file.sectionTexts(QLatin1String(kUiTextSection));
}

void TstReason::worded_data() {
    QTest::addColumn<Reason>("reason");
    QTest::addColumn<QString>("english");
    QTest::addColumn<QString>("chinese");
    QTest::newRow("numbers") << Reason(FilesTx::FsBytes, {qint64(48)}) << "48 bytes"
                             << "48 字节";
    // The Chinese puts the arguments in another order.
    QTest::newRow("order") << Reason(ParamsTx::PrValuesForGroups, {QStringLiteral("row 9"), 2, 3})
                           << "row 9: 2 values for 3 groups"
                           << "row 9：3 个参数组只有 2 个值";
    // Arguments may be a Reason or a bare text id. Both are worded in the language of the outer
    // text before they are put into it, so no English may remain inside the Chinese sentence.
    QTest::newRow("nested") << Reason(FilesTx::FsCannotWrite,
                                      {QStringLiteral("/r/p.xml"),
                                       Reason(FilesTx::FsFolderReadOnly, {QStringLiteral("/r")}),
                                       FilesTx::FsNothingWritten})
                            << "Cannot write /r/p.xml: the folder /r is read-only. Nothing was written."
                            << "无法写入 /r/p.xml：文件夹 /r 是只读的。未写入任何内容。";
    // A path holding a placeholder is shown as it is, not filled again.
    QTest::newRow("placeholder in an argument")
        << Reason(FilesTx::FsNamed, {QStringLiteral("/tmp/50%1"), QStringLiteral("x")}) << "/tmp/50%1: x"
        << "/tmp/50%1：x";
    // Parts added with += are worded one after another. The literal line break is the same in both
    // languages, while the range is nested inside the text about the value.
    Reason joined(ParamsTx::WrRefusedOne);
    joined += Reason::literal(QStringLiteral("\n  "));
    joined += Reason(ParamsTx::ValOutside,
                     {QStringLiteral("01-02"), QStringLiteral("9"),
                      Reason(ParamsTx::ValRange, {QStringLiteral("0"), QStringLiteral("5")})});
    QTest::newRow("joined") << joined
                            << "1 ticked parameter cannot be written as it stands:\n  01-02: value \"9\" is "
                               "outside its range 0 to 5"
                            << "有 1 个勾选的参数无法按当前值写入：\n  01-02：值“9”超出其范围 0 至 5";
    QTest::newRow("empty") << Reason() << ""
                           << "";
}

void TstReason::worded() {
    QFETCH(Reason, reason);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    // A null table means English. The same parts are then worded again from the Chinese table, so
    // the two results differ by the table alone.
    QCOMPARE(reason.worded(nullptr), english);
    QCOMPARE(reason.worded(&chinese_), chinese);
    // A language without the texts falls back to English.
    const LangTables none;
    QCOMPARE(reason.worded(&none), english);
}

// The file system's refusals keep their English message and carry the same text in parts.
void TstReason::fileResultsInTheLanguage() {
    // A folder stands where a file is expected, once for reading and once for writing. The two
    // refusals have different endings, since reading says that nothing was read and writing that
    // nothing was changed.
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir().mkpath(folder));
    const FileResult read = readRegularFile(folder, 1024).result;
    QCOMPARE(read.error, FileError::NotRegular);
    QCOMPARE(read.message, folder + QStringLiteral(" is a folder, not a regular file; it was not read."));
    QCOMPARE(read.worded(nullptr), read.message);
    QCOMPARE(read.worded(&chinese_), folder + QStringLiteral(" 是文件夹，不是普通文件；未读取。"));
    const FileResult written = writeFileSafely(folder, QByteArray("x"));
    QCOMPARE(written.worded(nullptr), written.message);
    QCOMPARE(written.worded(&chinese_),
             folder + QStringLiteral(" 是文件夹，不是普通文件；已保持原样，未写入任何内容。"));
    // The parent folder "gone" is not there and Refuse forbids making it. The message has to name
    // both the target and the folder, in that order in both languages.
    const FileResult missing =
        writeFileSafely(dir.filePath(QStringLiteral("gone/p.xml")), QByteArray("x"), MissingFolder::Refuse);
    QCOMPARE(missing.message,
             QStringLiteral("Cannot write %1: the folder %2 does not exist. Nothing was written.")
                 .arg(dir.filePath(QStringLiteral("gone/p.xml")), dir.filePath(QStringLiteral("gone"))));
    QCOMPARE(missing.worded(&chinese_),
             QStringLiteral("无法写入 %1：文件夹 %2 不存在。未写入任何内容。")
                 .arg(dir.filePath(QStringLiteral("gone/p.xml")), dir.filePath(QStringLiteral("gone"))));
    // A settings or sequence file that is not text.
    const QString binary = dir.filePath(QStringLiteral("seq.ini"));
    // The explicit length carries the content past its first NUL, where a plain conversion would
    // stop. The literal has 11 bytes, and the twelfth is its terminator, so the file ends in a
    // second NUL.
    QVERIFY(writeFileSafely(binary, QByteArray("[Seq]\nA=1\0\n", 12)));
    const IniFile ini(binary);
    // The constructor has already read the file, so the refusal can be asked for at once, and
    // readResult keeps its reason in parts like the results above.
    QVERIFY(ini.unreadable());
    QCOMPARE(ini.readResult().message,
             binary + QStringLiteral(" is not an INI text file (it holds NUL bytes); it was not read."));
    QCOMPARE(ini.readResult().worded(&chinese_),
             binary + QStringLiteral(" 不是 INI 文本文件（其中含有 NUL 字节）；未读取。"));
}

QTEST_GUILESS_MAIN(TstReason)
#include "tst_reason.moc"
