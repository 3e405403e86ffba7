#include "params/xmltree.h"

#include "params/paramstexts.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString kSpreadsheetNamespace = QStringLiteral("urn:schemas-microsoft-com:office:spreadsheet");

// Namespace prefixes in scope while the document is read, innermost last. Namespace processing of
// the reader stays off, so that a file with an undeclared prefix (as hand-made files have) is read
// as before; a name is taken as the spreadsheet's when its prefix is the spreadsheet namespace's or
// is bound to none.
class Namespaces {
  public:
    void enter(const QXmlStreamAttributes &attributes) {
        marks_.push_back(bindings_.size());
        for (const QXmlStreamAttribute &a : attributes) {
            const QStringView name = a.qualifiedName();
            if (name == QLatin1String("xmlns"))
                bindings_.emplace_back(QString(), a.value().toString());
            else if (name.startsWith(QLatin1String("xmlns:")))
                bindings_.emplace_back(name.mid(6).toString(), a.value().toString());
        }
    }
    void leave() {
        if (marks_.empty()) return;
        bindings_.resize(marks_.back());
        marks_.pop_back();
    }
    // The local part of `qualified` when it names something of the spreadsheet namespace, else
    // nothing.
    std::optional<QStringView> spreadsheetName(QStringView qualified) const {
        const qsizetype colon = qualified.indexOf(u':');
        const QStringView prefix = colon < 0 ? QStringView() : qualified.left(colon);
        for (auto it = bindings_.rbegin(); it != bindings_.rend(); ++it)
            if (it->first == prefix) {
                if (it->second != kSpreadsheetNamespace) return std::nullopt;
                break;
            }
        return qualified.mid(colon + 1);
    }

  private:
    std::vector<std::pair<QString, QString>> bindings_;
    std::vector<size_t> marks_;
};

// Element names are few and repeat for every row and cell: one shared copy of each. A document with
// many names gets copies past the first kShared, so that the lookup stays short.
class NameTable {
  public:
    QString operator()(QStringView name) {
        for (const QString &known : names_)
            if (known == name) return known;
        if (names_.size() >= kShared) return name.toString();
        names_.push_back(name.toString());
        return names_.back();
    }

  private:
    static constexpr size_t kShared = 64;
    std::vector<QString> names_;
};

}  // namespace

std::optional<XmlTree> XmlTree::parse(const QByteArray &bytes, QString *error, const Limits &limits,
                                      Failure *failure, Reason *why) {
    if (failure) *failure = Failure::None;
    const auto refuse = [&](Failure kind, qint64 line, const Reason &text) -> std::optional<XmlTree> {
        if (failure) *failure = kind;
        const Reason r(ParamsTx::XmlLine, {line, text});
        if (error) *error = r.worded(nullptr);
        if (why) *why = r;
        return std::nullopt;
    };
    XmlTree tree;
    NameTable internedName;
    Namespaces namespaces;
    tree.nodes_.push_back(Node{Kind::Document, -1, {}, {}, 0, 0});
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    NodeId current = 0;
    QString pending;  // consecutive character data, kept only when it is not whitespace only
    const auto add = [&tree, &current](Kind kind, QString name) {
        const NodeId id = NodeId(tree.nodes_.size());
        tree.nodes_.push_back(Node{kind, current, std::move(name), {}, id + 1, 0});
        tree.nodes_[size_t(current)].children.push_back(id);
        return id;
    };
    const auto flush = [&]() {
        if (pending.isEmpty()) return;
        bool blank = true;
        for (QChar c : pending)
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') blank = false;
        if (!blank && current != 0) add(Kind::Text, pending);
        pending.clear();
    };
    int depth = 0;
    int markup = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters && !xml.isCDATA()) {
            pending += xml.text();
            continue;
        }
        flush();
        switch (token) {
            case QXmlStreamReader::StartElement:
            case QXmlStreamReader::Characters:
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::EntityReference:
                if (limits.markup > 0 && ++markup > limits.markup)
                    return refuse(Failure::TooMuchMarkup, xml.lineNumber(),
                                  Reason(ParamsTx::XmlTooManyElements, {limits.markup}));
                break;
            default:
                break;
        }
        switch (token) {
            case QXmlStreamReader::StartElement: {
                if (limits.depth > 0 && ++depth > limits.depth)
                    return refuse(Failure::TooDeep, xml.lineNumber(),
                                  Reason(ParamsTx::XmlTooDeep, {limits.depth}));
                const QXmlStreamAttributes attributes = xml.attributes();
                namespaces.enter(attributes);
                // Elements and attributes of the spreadsheet namespace by their spreadsheet names
                // ("Worksheet", "ss:Index"), whatever prefix the file gives them.
                const std::optional<QStringView> local = namespaces.spreadsheetName(xml.qualifiedName());
                const NodeId id = add(Kind::Element, internedName(local ? *local : xml.qualifiedName()));
                for (const QXmlStreamAttribute &a : attributes) {
                    const std::optional<QStringView> attribute =
                        a.qualifiedName().contains(u':') ? namespaces.spreadsheetName(a.qualifiedName())
                                                         : std::nullopt;
                    if (!attribute) continue;
                    if (*attribute == QLatin1String("Index")) {
                        bool ok = false;
                        const int index = a.value().toInt(&ok);
                        if (ok && index > 0) tree.nodes_[size_t(id)].ssIndex = index;
                    }
                    if (local && *local == QLatin1String("Worksheet") && *attribute == QLatin1String("Name"))
                        tree.sheetNames_.emplace_back(id, a.value().toString());
                }
                current = id;
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                namespaces.leave();
                tree.nodes_[size_t(current)].end = NodeId(tree.nodes_.size());
                current = tree.nodes_[size_t(current)].parent;
                break;
            case QXmlStreamReader::Characters:  // CDATA section: a node of its own
                if (current != 0) add(Kind::Text, xml.text().toString());
                break;
            case QXmlStreamReader::Comment:
            case QXmlStreamReader::ProcessingInstruction:
            case QXmlStreamReader::EntityReference:
                if (current != 0) add(Kind::Other, {});
                break;
            default:
                break;
        }
    }
    tree.nodes_[0].end = NodeId(tree.nodes_.size());
    if (xml.hasError()) {
        if (failure) *failure = Failure::NotWellFormed;
        const Reason r(ParamsTx::XmlLineColumn, {xml.lineNumber(), xml.columnNumber(), xml.errorString()});
        if (error) *error = r.worded(nullptr);
        if (why) *why = r;
        return std::nullopt;
    }
    return tree;
}

std::vector<XmlTree::NodeId> XmlTree::elementsByTagName(const QString &name) const {
    // Nodes are stored in document order, so a scan of the store is a walk of the document.
    std::vector<NodeId> out;
    for (size_t i = 1; i < nodes_.size(); ++i)
        if (nodes_[i].kind == Kind::Element && nodes_[i].name == name) out.push_back(NodeId(i));
    return out;
}

QString XmlTree::text(NodeId node) const {
    // Iterative over the subtree's range, so deep nesting cannot exhaust the stack.
    QString out;
    for (NodeId i = node; i < nodes_[size_t(node)].end; ++i)
        if (nodes_[size_t(i)].kind == Kind::Text) out += nodes_[size_t(i)].name;
    return out;
}

QString XmlTree::attribute(NodeId node, const QString &qualifiedName) const {
    if (qualifiedName != QLatin1String("ss:Name")) return {};
    const auto it = std::lower_bound(sheetNames_.begin(), sheetNames_.end(), node,
                                     [](const auto &entry, NodeId id) { return entry.first < id; });
    return it != sheetNames_.end() && it->first == node ? it->second : QString();
}

int XmlTree::rowNumber(NodeId node) const {
    const Node &n = nodes_[size_t(node)];
    if (n.parent < 0) return n.ssIndex > 0 ? n.ssIndex : 1;
    int number = 0;
    for (NodeId sibling : nodes_[size_t(n.parent)].children) {
        const Node &s = nodes_[size_t(sibling)];
        if (s.kind == Kind::Element && s.name == QLatin1String("Row"))
            number = s.ssIndex > 0 ? s.ssIndex : number + 1;
        if (sibling == node) break;
    }
    return number;
}
