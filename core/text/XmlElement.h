#pragma once

#include <QString>

#include <vector>

namespace zx {

// A small element tree for the settings texts the core reads (grid filters,
// user fields): elements, their text and their children, nothing more.
// Attributes, comments and processing instructions are not kept.
class TXmlElement {
public:
    TXmlElement() = default;
    explicit TXmlElement(QString name, QString text = QString());

    // The document's root element. Malformed XML, and nesting deeper than any
    // settings text needs, raise zx::Error.
    static TXmlElement parse(const QString& xml);
    QString toXml() const;

    QString name;
    // The element's own character data, concatenated.
    QString text;
    std::vector<TXmlElement> children;

    // Children are found by name without regard to case; the first one wins.
    const TXmlElement* child(const QString& childName) const;
    TXmlElement* child(const QString& childName);
    // The text of the named child, empty when there is none.
    QString childText(const QString& childName) const;
    TXmlElement& addChild(const QString& childName, const QString& childText = QString());
};

} // namespace zx
