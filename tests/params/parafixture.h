#pragma once
// Small parameter tables and files for the reader, writer and compare tests: a table built in code,
// written through the shipped template, and edited in its DOM to make the bad files.
#include <QDomDocument>
#include <QFile>
#include <QtTest>

#include <functional>

#include "link/fixedpoint.h"
#include "params/parafile_writer.h"
#include "params/paratable.h"

namespace fixture {

inline QString templatePath() {
    return QStringLiteral(VELMORA_SOURCE_DIR "/template/template.xml");
}

inline QByteArray templateBytes() {
    QFile f(templatePath());
    if (!f.open(QIODevice::ReadOnly)) qFatal("template missing");
    return f.readAll();
}

inline ParaRecord para(int g, int f, const QString &data, const QString &def,
                       const QString &att2 = "0x0200") {
    ParaRecord p;
    p.PR_CHK = kUnchecked;
    p.PR_NO = formatPrNo(g, f);
    const QString addr = QStringLiteral("%1").arg(g * 256 + f, 4, 16, QLatin1Char('0')).toUpper();
    p.PR_MOD = addr + u'H';
    p.PR_DESP = QStringLiteral("参数 %1").arg(p.PR_NO);
    p.PR_UNIT = QStringLiteral("Hz");
    p.PR_DATA = data;
    p.PR_DEF = def;
    p.PR_MIN = QStringLiteral("0.00");
    p.PR_MAX = QStringLiteral("50.00");
    const UWORD att = *attributeWord(att2);
    p.PR_ATT = (att & ATT_READ_ONLY) ? kReadOnly : kWritable;
    p.PR_ADDR = addr;
    p.PR_DOT = QString::number(ValueFormat::ofAttribute(att).decimals);
    p.PR_ATT2 = att2;
    return p;
}

// A table of `funcNum.size()` groups, group g holding funcNum[g] + 1 parameters whose value equals
// their default; the caller changes what the test needs.
inline ParaTable table(const QList<int> &funcNum, UBYTE driveType = 0x32) {
    ParaTable t;
    t.GpsNum = UBYTE(funcNum.size());
    for (int g = 0; g < funcNum.size(); ++g) {
        t.FuncNum[size_t(g)] = UBYTE(funcNum[g]);
        for (int f = 0; f <= funcNum[g]; ++f) t.ParaArray.push_back(para(g, f, "1.00", "1.00"));
        t.groupTitles.append(groupName(g));
    }
    t.DriveType = driveType;
    t.DriveModel = 15;
    t.DrInfo = {"VEL-B-40075", "1.25",
                "17A",         "380V",
                "7.5kW(10hp)", QString::number(driveType),
                "15",          QString::number(funcNum.size()),
                "0125",        "0012"};
    t.computeHeaderRows();
    return t;
}

// Three groups: group 0 with a hidden second row, group 1 with one row, group 2 with two rows.
inline ParaTable threeGroups() {
    ParaTable t = table({2, 0, 1});
    t.ParaArray[1].PR_ATT2 = QStringLiteral("0x8000");
    t.ParaArray[1].PR_DOT = QStringLiteral("0");
    t.ParaArray[3].PR_DATA = QStringLiteral("2.00");
    t.ParaArray[4].PR_CHK = kChecked;
    t.computeHeaderRows();
    return t;
}

// Writes `content` as the file `name` in `dir`; its path.
inline QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &content) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size()) qFatal("cannot write fixture");
    return path;
}

inline QByteArray readAll(const QString &path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray bytes(const ParaTable &t) {
    QString error;
    const auto out = buildParaFile(t, templateBytes(), &error);
    if (!out) qFatal("%s", qPrintable(error));
    return *out;
}

// The DOM of a file, edited by `edit`, written back.
inline QByteArray edited(const QByteArray &file, const std::function<void(QDomDocument &)> &edit) {
    QDomDocument doc;
    if (!doc.setContent(file)) qFatal("fixture is not XML");
    edit(doc);
    return doc.toByteArray(1);
}

inline QDomElement sheet(QDomDocument &doc, int w) {
    return doc.elementsByTagName(QStringLiteral("Worksheet")).at(w).toElement();
}

// Child node pos of worksheet w's Table.
inline QDomNode row(QDomDocument &doc, int w, int pos) {
    QDomNode n = sheet(doc, w).firstChild().firstChild();
    for (int i = 0; i < pos; ++i) n = n.nextSibling();
    return n;
}

inline QDomNode cell(QDomDocument &doc, int w, int rowPos, int c) {
    QDomNode n = row(doc, w, rowPos).firstChild();
    for (int i = 0; i < c; ++i) n = n.nextSibling();
    return n;
}

// Sets the text of a cell's Data element.
inline void setCell(QDomDocument &doc, int w, int rowPos, int c, const QString &text) {
    QDomElement data = cell(doc, w, rowPos, c).firstChildElement();
    while (data.hasChildNodes()) data.removeChild(data.firstChild());
    data.appendChild(doc.createTextNode(text));
}

}  // namespace fixture
