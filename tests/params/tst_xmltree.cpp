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

    // Spreadsheet elements go by their local names whatever prefix binds their namespace (a
    // spreadsheet program writes "ss:Worksheet" beside an unprefixed "Table"); elements of other
    // namespaces keep their qualified names. Rows are numbered as the program shows them.
    void rowNumbersAndNames() {
        const auto tree = XmlTree::parse(
            "<W xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
            "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\" "
            "xmlns:x=\"urn:schemas-microsoft-com:office:excel\">"
            "<Worksheet ss:Name=\"G1\" x=\"1\"><Table><Column/><Row/><Row/><Row "
            "ss:Index=\"7\"/><Row/></Table>"
            "</Worksheet><ss:Worksheet ss:Name=\"G2\"/><x:Worksheet/>"
            "<o:Worksheet xmlns:o=\"urn:schemas-microsoft-com:office:office\"/></W>",
            nullptr);
        QVERIFY(tree);
        const auto sheets = tree->elementsByTagName(QStringLiteral("Worksheet"));
        QCOMPARE(sheets.size(), size_t(2));
        QCOMPARE(tree->attribute(sheets[0], QStringLiteral("ss:Name")), QStringLiteral("G1"));
        QCOMPARE(tree->attribute(sheets[0], QStringLiteral("ss:Index")), QString());
        QCOMPARE(tree->attribute(sheets[1], QStringLiteral("ss:Name")), QStringLiteral("G2"));
        QCOMPARE(tree->elementsByTagName(QStringLiteral("x:Worksheet")).size(), size_t(1));
        const auto &rows = tree->children(tree->children(sheets[0]).front());
        QCOMPARE(tree->rowNumber(rows[1]), 1);
        QCOMPARE(tree->rowNumber(rows[2]), 2);
        QCOMPARE(tree->ssIndex(rows[3]), 7);
        QCOMPARE(tree->rowNumber(rows[3]), 7);
        QCOMPARE(tree->rowNumber(rows[4]), 8);
        // A file that declares no namespace, as hand-made ones are: its names are the spreadsheet's.
        const auto plain = XmlTree::parse("<W><Worksheet ss:Name=\"P\"/><ss:Worksheet/></W>", nullptr);
        QVERIFY(plain);
        QCOMPARE(plain->elementsByTagName(QStringLiteral("Worksheet")).size(), size_t(2));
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
