#pragma once
// A read-only document tree for positional reading, built with QXmlStreamReader: text that is
// whitespace only is dropped, every other node (element, text, CDATA, comment, processing
// instruction) keeps its position among its parent's children. Lighter than a DOM: a parameter
// file of 700 rows is read in a fraction of the time and memory. External entities are never
// fetched: a reference to one stays an empty node.
#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

#include "texts/reason.h"

// Bounds on what a document may hold, so that memory stays proportionate to what the caller can use;
// 0 is no bound. `markup` counts elements, comments, processing instructions, CDATA sections and
// entity references (text runs between them cannot outnumber them by much).
struct XmlLimits {
    int depth = 0;
    int markup = 0;
};

class XmlTree {
  public:
    using NodeId = int;

    using Limits = XmlLimits;
    enum class Failure { None, NotWellFormed, TooDeep, TooMuchMarkup };

    // Parses bytes in the encoding they declare; nullopt and *error (with the line) when the document
    // is not well-formed or exceeds a limit, which *failure (may be null) tells; *why (may be null)
    // gets the same text as *error in parts. Parsing stops at the first node past a limit.
    static std::optional<XmlTree> parse(const QByteArray &bytes, QString *error, const Limits &limits = {},
                                        Failure *failure = nullptr, Reason *why = nullptr);

    // Elements of this name, document order.
    std::vector<NodeId> elementsByTagName(const QString &name) const;
    const std::vector<NodeId> &children(NodeId node) const { return nodes_[size_t(node)].children; }
    // Name of an element: an element of the spreadsheet namespace (or of none: a file that declares
    // no namespace) by its local name, whatever prefix it has ("ss:Worksheet" is "Worksheet"); any
    // other by its qualified name ("x:WorksheetOptions"). Empty for any other node.
    const QString &name(NodeId node) const { return nodes_[size_t(node)].name; }
    bool isElement(NodeId node) const { return nodes_[size_t(node)].kind == Kind::Element; }
    // All character data inside the node (text and CDATA, in document order).
    QString text(NodeId node) const;
    // Attribute of an element of the spreadsheet namespace, named with the prefix "ss:" whatever
    // prefix the file gives it; empty when absent. Only a Worksheet's "ss:Name" is kept (and every
    // element's ss:Index, below).
    QString attribute(NodeId node, const QString &qualifiedName) const;
    // An element's ss:Index attribute (a spreadsheet row's or cell's 1-based number, written where
    // empty rows or cells before it were left out); 0 when absent or not a positive number.
    int ssIndex(NodeId node) const { return nodes_[size_t(node)].ssIndex; }
    // A Row element's number as a spreadsheet program shows it: 1 + the number of the Row before it
    // among its siblings, or its ss:Index.
    int rowNumber(NodeId node) const;

  private:
    enum class Kind { Document, Element, Text, Other };
    struct Node {
        Kind kind = Kind::Other;
        NodeId parent = -1;
        QString name;  // element: qualified name; text: the characters
        std::vector<NodeId> children;
        NodeId end = 0;  // one past the node's last descendant: a subtree is a range of the store
        int ssIndex = 0;
    };

    std::vector<Node> nodes_;  // node 0 is the document
    // The ss:Name of each Worksheet that has one, by node, in node order: the one attribute read
    // besides ss:Index, kept apart so that other nodes carry no room for attributes.
    std::vector<std::pair<NodeId, QString>> sheetNames_;
};
