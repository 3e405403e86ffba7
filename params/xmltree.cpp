#include "params/xmltree.h"

#include <QXmlStreamReader>

std::optional<XmlTree> XmlTree::parse(const QByteArray &bytes, QString *error) {
    XmlTree tree;
    tree.nodes_.push_back(Node{Kind::Document, -1, {}, {}, {}, 0});
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(false);
    NodeId current = 0;
    QString pending;  // consecutive character data, kept only when it is not whitespace only
    const auto add = [&tree, &current](Kind kind, QString name) {
        const NodeId id = NodeId(tree.nodes_.size());
        tree.nodes_.push_back(Node{kind, current, std::move(name), {}, {}, id + 1});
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
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::Characters && !xml.isCDATA()) {
            pending += xml.text();
            continue;
        }
        flush();
        switch (token) {
            case QXmlStreamReader::StartElement: {
                const NodeId id = add(Kind::Element, xml.qualifiedName().toString());
                if (xml.qualifiedName() == QLatin1String("Worksheet"))
                    for (const QXmlStreamAttribute &a : xml.attributes())
                        tree.nodes_[size_t(id)].attributes.emplace_back(a.qualifiedName().toString(),
                                                                        a.value().toString());
                current = id;
                break;
            }
            case QXmlStreamReader::EndElement:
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
        if (error)
            *error = QStringLiteral("line %1, column %2: %3")
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber())
                         .arg(xml.errorString());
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
    for (const auto &[name, value] : nodes_[size_t(node)].attributes)
        if (name == qualifiedName) return value;
    return {};
}

int XmlTree::rowNumber(NodeId node) const {
    const Node &n = nodes_[size_t(node)];
    if (n.parent < 0) return 1;
    int count = 1;
    for (NodeId sibling : nodes_[size_t(n.parent)].children) {
        if (sibling == node) break;
        if (nodes_[size_t(sibling)].kind == Kind::Element &&
            nodes_[size_t(sibling)].name == QLatin1String("Row"))
            ++count;
    }
    return count;
}
