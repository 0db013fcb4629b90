#include "core/text/XmlElement.h"

#include "core/text/Error.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace zx {

namespace {

// The tree is read and freed recursively; this bounds the stack it takes.
constexpr int kMaxDepth = 200;

void writeElement(QXmlStreamWriter& w, const TXmlElement& e)
{
    w.writeStartElement(e.name);
    if (!e.text.isEmpty())
        w.writeCharacters(e.text);
    for (const TXmlElement& c : e.children)
        writeElement(w, c);
    w.writeEndElement();
}

} // namespace

TXmlElement::TXmlElement(QString elementName, QString elementText)
    : name(std::move(elementName)), text(std::move(elementText))
{
}

TXmlElement TXmlElement::parse(const QString& xml)
{
    QXmlStreamReader reader(xml);
    TXmlElement root;
    std::vector<TXmlElement*> open;
    bool haveRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (open.empty()) {
                if (haveRoot)
                    throw Error(QStringLiteral("XML has more than one root element."));
                haveRoot = true;
                root.name = reader.name().toString();
                open.push_back(&root);
            } else {
                if (int(open.size()) >= kMaxDepth)
                    throw Error(QStringLiteral("XML is nested too deeply."));
                TXmlElement& parent = *open.back();
                parent.children.emplace_back(reader.name().toString());
                // The parent's child vector does not grow again while this
                // child is open, so the pointer stays valid.
                open.push_back(&parent.children.back());
            }
            break;
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw Error(QStringLiteral("Invalid XML: %1 (line %2).").arg(reader.errorString()).arg(reader.lineNumber()));
    if (!haveRoot)
        throw Error(QStringLiteral("XML has no root element."));
    return root;
}

QString TXmlElement::toXml() const
{
    QString out;
    QXmlStreamWriter w(&out);
    writeElement(w, *this);
    return out;
}

const TXmlElement* TXmlElement::child(const QString& childName) const
{
    for (const TXmlElement& c : children)
        if (c.name.compare(childName, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

TXmlElement* TXmlElement::child(const QString& childName)
{
    return const_cast<TXmlElement*>(std::as_const(*this).child(childName));
}

QString TXmlElement::childText(const QString& childName) const
{
    const TXmlElement* c = child(childName);
    return c ? c->text : QString();
}

TXmlElement& TXmlElement::addChild(const QString& childName, const QString& childText)
{
    children.emplace_back(childName, childText);
    return children.back();
}

} // namespace zx
