#pragma once
// A read-only document tree for positional reading, built with QXmlStreamReader: text that is
// whitespace only is dropped, every other node (element, text, CDATA, comment, processing
// instruction) keeps its position among its parent's children. Lighter than a DOM: a parameter
// file of 700 rows is read in a fraction of the time.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

class XmlTree {
  public:
    using NodeId = int;

    // Parses bytes in the encoding they declare; nullopt and *error (with line and column) when
    // the document is not well-formed.
    static std::optional<XmlTree> parse(const QByteArray &bytes, QString *error);

    // Elements of this qualified name ("Worksheet", "ss:Worksheet" is another name), document order.
    std::vector<NodeId> elementsByTagName(const QString &name) const;
    const std::vector<NodeId> &children(NodeId node) const { return nodes_[size_t(node)].children; }
    // Qualified name of an element; empty for any other node.
    const QString &name(NodeId node) const { return nodes_[size_t(node)].name; }
    bool isElement(NodeId node) const { return nodes_[size_t(node)].kind == Kind::Element; }
    // All character data inside the node (text and CDATA, in document order).
    QString text(NodeId node) const;
    // Attribute of an element by qualified name; empty when absent.
    QString attribute(NodeId node, const QString &qualifiedName) const;
    // 1 + the Row elements before this node among its siblings: a row's number as a spreadsheet
    // program shows it.
    int rowNumber(NodeId node) const;

  private:
    enum class Kind { Document, Element, Text, Other };
    struct Node {
        Kind kind = Kind::Other;
        NodeId parent = -1;
        QString name;  // element: qualified name; text: the characters
        std::vector<std::pair<QString, QString>> attributes;
        std::vector<NodeId> children;
        NodeId end = 0;  // one past the node's last descendant: a subtree is a range of the store
    };

    std::vector<Node> nodes_;  // node 0 is the document
};
