#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

// An element of an incoming exchange message: its name as written (with its
// prefix), its own text, its children, and the line it starts on.
struct TExchangeNode {
    QString name;
    QString text;
    qint64 line = 0;
    std::vector<TExchangeNode> children;
    // The first child of that name; null when there is none.
    const TExchangeNode* child(const QString& childName) const;
};

// A message of an exchange plan as the other node (or a converter) writes
// it: the envelope's header and the elements of its body, one per record.
struct TExchangeMessage {
    QString exchangePlan;
    QString to;
    QString from;
    qint64 number = 0;
    qint64 received = 0;
    std::vector<TExchangeNode> records;
};

// Messages come from outside: a file above this size is refused unread, and
// so is a body of more elements than this or nested deeper than this.
constexpr qint64 kMaxExchangeMessageBytes = 64 * 1024 * 1024;
constexpr qint64 kMaxExchangeMessageNodes = 2'000'000;
constexpr int kMaxExchangeMessageDepth = 32;

// Reads a message; the envelope's elements are known by their names without
// prefix ("Header" with "ExchangePlan", "To", "From", "MessageNo",
// "ReceivedNo", and "Body"). Malformed XML, a DTD, a missing header or body,
// a number that is none, or a message beyond the limits raise zx::Error as
// "Файл "<fileName>", строка N: <reason>".
TExchangeMessage ReadExchangeMessage(const QByteArray& bytes, const QString& fileName);

// What an element's template says of reading a record: the name of its root
// and, for each element whose text is a field mark ("#field#", "#@field#"
// for an identifier), the path of names from the root down to it.
struct TExchangeTemplateField {
    QStringList path;
    QString field;
    bool identifier = false;
};
struct TExchangeTemplate {
    QString root;
    std::vector<TExchangeTemplateField> fields;
    // The field whose mark the path leads to; null when none does.
    const TExchangeTemplateField* find(const QString& field) const;
};
// zx::Error when the template is no XML element.
TExchangeTemplate ReadExchangeTemplate(const QString& text);

// The node at the path below record; null when the record lacks it.
const TExchangeNode* ExchangeNodeAt(const TExchangeNode& record, const QStringList& path);

} // namespace zx
