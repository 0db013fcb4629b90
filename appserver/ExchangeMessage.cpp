/*
 * Parses exchange XML into trees of named nodes and reads either a message or a template from
 * them. Both go through TTreeReader, which limits the number and depth of elements.
 * ReadExchangeMessage takes the header's values and the children of the body as records, while
 * ReadExchangeTemplate collects the marked leaves together with their paths. ExchangeNodeAt later
 * follows such a path inside a record, so element names in message and template must agree
 * exactly. Failures while reading are thrown as an Error naming the file and line.
 */
#include "appserver/ExchangeMessage.h"

#include "core/text/Error.h"

#include <QXmlStreamReader>

namespace zx {

namespace {

// Drops the prefix, so "a:Header" gives "Header"; a name without a colon comes back unchanged.
QString localName(const QString& name)
{
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

[[noreturn]] void fail(const QString& fileName, qint64 line, const QString& reason)
{
    throw Error(QStringLiteral("Файл \"%1\", строка %2: %3").arg(fileName).arg(line).arg(reason));
}

// The whole document as a tree, within the limits.
class TTreeReader {
public:
    TTreeReader(const QByteArray& bytes, QString fileName) : m_xml(bytes), m_file(std::move(fileName))
    {
        // Prefixes are kept as written: a template names its elements so.
        m_xml.setNamespaceProcessing(false);
    }

    TExchangeNode read()
    {
        TExchangeNode root;
        bool haveRoot = false;
        // The elements not yet closed, outermost first. Adding a child may move its earlier
        // siblings in memory, but those are closed and off this stack, so the pointers held here
        // stay valid.
        std::vector<TExchangeNode*> open;
        while (!m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::DTD:
                // Refusing a DTD means a document cannot define entities of its own, whose
                // expansion could make it far larger than its bytes.
                fail(m_file, m_xml.lineNumber(), QStringLiteral("объявление DTD не допускается."));
            case QXmlStreamReader::StartElement: {
                if (++m_nodes > kMaxExchangeMessageNodes)
                    fail(m_file, m_xml.lineNumber(),
                         QStringLiteral("в сообщении больше %1 элементов.").arg(kMaxExchangeMessageNodes));
                // Tested before the element is added, so with a limit of 3 a fourth nested element
                // fails. This also bounds the recursion of collectMarks.
                if (int(open.size()) >= kMaxExchangeMessageDepth)
                    fail(m_file, m_xml.lineNumber(),
                         QStringLiteral("элементы вложены глубже %1 уровней.").arg(kMaxExchangeMessageDepth));
                TExchangeNode* node = nullptr;
                if (open.empty()) {
                    if (haveRoot)
                        fail(m_file, m_xml.lineNumber(), QStringLiteral("второй корневой элемент."));
                    haveRoot = true;
                    node = &root;
                } else {
                    open.back()->children.emplace_back();
                    node = &open.back()->children.back();
                }
                node->name = m_xml.qualifiedName().toString();
                node->line = m_xml.lineNumber();
                open.push_back(node);
                break;
            }
            case QXmlStreamReader::EndElement:
                if (!open.empty()) {
                    TExchangeNode* node = open.back();
                    // Drops the indentation between child elements, which would otherwise count as
                    // text of the parent. A leaf keeps its blanks, as they may be its value.
                    if (!node->children.empty() && node->text.trimmed().isEmpty())
                        node->text.clear();
                    open.pop_back();
                }
                break;
            // The text of an element can arrive in several pieces, for example around a comment,
            // so it is appended rather than assigned.
            case QXmlStreamReader::Characters:
                if (!open.empty())
                    open.back()->text += m_xml.text();
                break;
            default:
                break;
            }
        }
        // Malformed XML also ends the loop, because the reader reports its end after an error;
        // without this test a broken file would pass as a shorter one.
        if (m_xml.hasError())
            fail(m_file, m_xml.lineNumber(), m_xml.errorString());
        if (!haveRoot)
            fail(m_file, m_xml.lineNumber(), QStringLiteral("в файле нет XML-документа."));
        return root;
    }

private:
    QXmlStreamReader m_xml;
    QString m_file;
    qint64 m_nodes = 0;
};

// Ignores prefix and case, so the envelope is found however the sender writes it; records and
// their fields are matched exactly by child instead.
const TExchangeNode* findLocal(const TExchangeNode& parent, const char* name)
{
    for (const TExchangeNode& c : parent.children)
        if (localName(c.name).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

// Accepts Latin letters, digits and underscores, at most 63 characters and no leading digit:
// "Price_2" passes, "2Price" does not.
bool plainField(const QString& name)
{
    if (name.isEmpty() || name.size() > 63 || name.at(0).isDigit())
        return false;
    for (const QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

// Walks the tree depth first, with path holding the names from below the root to the current node.
// For a root holding Head, which holds No with the text "#@id#", it records the path Head, No, the
// field id and identifier set.
void collectMarks(const TExchangeNode& node, QStringList& path, TExchangeTemplate& out)
{
    for (const TExchangeNode& c : node.children) {
        path << c.name;
        const QString text = c.text.trimmed();
        // Only a leaf can be a mark, and the size test keeps out "#" and "##", which have no name
        // between the signs. A mark with an unsuitable name, such as "#@#", is taken for ordinary
        // text, not for an error.
        if (c.children.empty() && text.size() > 2 && text.startsWith(u'#') && text.endsWith(u'#')) {
            QString field = text.mid(1, text.size() - 2);
            const bool identifier = field.startsWith(u'@');
            if (identifier)
                field.remove(0, 1);
            if (plainField(field))
                out.fields.push_back({path, field, identifier});
        }
        collectMarks(c, path, out);
        path.removeLast();
    }
}

} // namespace

// Returns the first of several children with the same name; later ones cannot be reached by a
// template path.
const TExchangeNode* TExchangeNode::child(const QString& childName) const
{
    for (const TExchangeNode& c : children)
        if (c.name == childName)
            return &c;
    return nullptr;
}

TExchangeMessage ReadExchangeMessage(const QByteArray& bytes, const QString& fileName)
{
    if (bytes.size() > kMaxExchangeMessageBytes)
        fail(fileName, 0, QStringLiteral("файл больше %1 байт.").arg(kMaxExchangeMessageBytes));
    const TExchangeNode root = TTreeReader(bytes, fileName).read();
    const TExchangeNode* header = findLocal(root, "Header");
    if (!header)
        fail(fileName, root.line, QStringLiteral("в сообщении нет заголовка (Header)."));
    TExchangeMessage m;
    // A missing header element reads as empty text. For the message number that is an error, while
    // a missing received number counts as 0.
    const auto headerText = [&](const char* name) {
        const TExchangeNode* n = findLocal(*header, name);
        return n ? n->text.trimmed() : QString();
    };
    m.exchangePlan = headerText("ExchangePlan");
    m.to = headerText("To");
    m.from = headerText("From");
    bool ok = false;
    m.number = headerText("MessageNo").toLongLong(&ok);
    if (!ok || m.number < 0)
        fail(fileName, header->line,
             QStringLiteral("номер сообщения \"%1\" не является числом.").arg(headerText("MessageNo").left(50)));
    const QString received = headerText("ReceivedNo");
    m.received = received.isEmpty() ? 0 : received.toLongLong(&ok);
    if (!received.isEmpty() && !ok)
        fail(fileName, header->line,
             QStringLiteral("номер принятого сообщения \"%1\" не является числом.").arg(received.left(50)));
    const TExchangeNode* body = findLocal(root, "Body");
    if (!body)
        fail(fileName, root.line, QStringLiteral("в сообщении нет тела (Body)."));
    // Every direct child of the body is a record, whatever its name; an empty body is valid and
    // gives a message without records.
    m.records = body->children;
    return m;
}

const TExchangeTemplateField* TExchangeTemplate::find(const QString& field) const
{
    for (const TExchangeTemplateField& f : fields)
        if (f.field.compare(field, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

// The template is XML under the same limits as a message, and its errors name "шаблон" in place of
// a file. A mark in the root itself is not collected, as collectMarks looks at children.
TExchangeTemplate ReadExchangeTemplate(const QString& text)
{
    const TExchangeNode root = TTreeReader(text.toUtf8(), QStringLiteral("шаблон")).read();
    TExchangeTemplate t;
    t.root = root.name;
    QStringList path;
    collectMarks(root, path, t);
    return t;
}

// The path starts below the record, so an empty one gives the record itself. Null means that some
// step is missing, which loadRecord takes as a field not sent.
const TExchangeNode* ExchangeNodeAt(const TExchangeNode& record, const QStringList& path)
{
    const TExchangeNode* node = &record;
    for (const QString& name : path) {
        node = node->child(name);
        if (!node)
            return nullptr;
    }
    return node;
}

} // namespace zx
