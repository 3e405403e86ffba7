// The positional document tree the parameter-file reader stands on: which nodes count as
// children, what an element's text is, and deep documents.
#include <QtTest>

#include "params/xmltree.h"

class TestXmlTree : public QObject {
    Q_OBJECT
  private slots:
    void positions_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<int>("children");       // of the root element
        QTest::addColumn<QStringList>("texts");  // text of each child
        QTest::newRow("whitespace between elements dropped")
            << QByteArray("<R>\n  <C>a</C>\n\t<C>b</C>\r\n</R>") << 2 << QStringList{"a", "b"};
        QTest::newRow("comment and instruction keep a position")
            << QByteArray("<R><!-- x --><C>a</C><?pi data?></R>") << 3 << QStringList{"", "a", ""};
        QTest::newRow("text with spaces kept whole")
            << QByteArray("<R><C>  a &amp; b  </C><C> </C></R>") << 2 << QStringList{"  a & b  ", ""};
        QTest::newRow("entity between blanks is text")
            << QByteArray("<R> &lt; </R>") << 1 << QStringList{" < "};
        QTest::newRow("cdata is a node of its own")
            << QByteArray("<R><C>a<![CDATA[<b>]]>c</C></R>") << 1 << QStringList{"a<b>c"};
        QTest::newRow("nested text joined")
            << QByteArray("<R><Row><Cell><Data>1</Data></Cell><Cell><Data>2</Data></Cell></Row></R>") << 1
            << QStringList{"12"};
    }
    void positions() {
        QFETCH(QByteArray, xml);
        QFETCH(int, children);
        QFETCH(QStringList, texts);
        QString error;
        const auto tree = XmlTree::parse(xml, &error);
        QVERIFY2(tree, qPrintable(error));
        const auto roots = tree->elementsByTagName(QStringLiteral("R"));
        QCOMPARE(roots.size(), size_t(1));
        const auto &kids = tree->children(roots.front());
        QCOMPARE(int(kids.size()), children);
        QStringList got;
        for (int k : kids) got << tree->text(k);
        QCOMPARE(got, texts);
    }

    void rowNumbersAndNames() {
        const auto tree = XmlTree::parse(
            "<W><Worksheet ss:Name=\"G1\" "
            "x=\"1\"><Table><Column/><Row/><Row/></Table></Worksheet><ss:Worksheet/></W>",
            nullptr);
        QVERIFY(tree);
        const auto sheets = tree->elementsByTagName(QStringLiteral("Worksheet"));
        QCOMPARE(sheets.size(), size_t(1));
        QCOMPARE(tree->attribute(sheets[0], QStringLiteral("ss:Name")), QStringLiteral("G1"));
        QCOMPARE(tree->attribute(sheets[0], QStringLiteral("ss:Index")), QString());
        const auto &rows = tree->children(tree->children(sheets[0]).front());
        QCOMPARE(tree->rowNumber(rows[1]), 1);
        QCOMPARE(tree->rowNumber(rows[2]), 2);
    }

    void notWellFormed_data() {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("unclosed") << QByteArray("<R><C>");
        QTest::newRow("mismatched") << QByteArray("<R></C>");
        QTest::newRow("two roots") << QByteArray("<R/><R/>");
        QTest::newRow("undeclared entity") << QByteArray("<R>&nope;</R>");
    }
    void notWellFormed() {
        QFETCH(QByteArray, xml);
        QString error;
        QVERIFY(!XmlTree::parse(xml, &error));
        QVERIFY(error.startsWith(QStringLiteral("line ")));
    }

    // A deep document is read and its text gathered without recursion.
    void deepNesting() {
        constexpr int kDepth = 100000;
        QByteArray xml;
        for (int i = 0; i < kDepth; ++i) xml += "<a>";
        xml += "x";
        for (int i = 0; i < kDepth; ++i) xml += "</a>";
        const auto tree = XmlTree::parse(xml, nullptr);
        QVERIFY(tree);
        QCOMPARE(tree->text(tree->elementsByTagName(QStringLiteral("a")).front()), QStringLiteral("x"));
    }
};

QTEST_APPLESS_MAIN(TestXmlTree)
#include "tst_xmltree.moc"
