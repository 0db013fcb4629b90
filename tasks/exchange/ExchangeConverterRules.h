#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QIODevice;

namespace zx {

// The parts of the exchange plan converter that need no window: the field
// list and its stored text, the table pasted from a spreadsheet, and the
// message file it writes into the plan's incoming folder.

// One row of the converter's field list: data column id (from 1) goes into
// the message under node when exported.
struct TConverterField {
    int id = 0;
    int exported = 1;
    QString node;
    bool operator==(const TConverterField&) const = default;
};

// The list as the converter keeps it in its record: root "root", one "f" per
// row with "id", "export" and "node", two blanks per level, values encoded.
QString WriteConverterFields(const std::vector<TConverterField>& fields);
// The list back from that text. A text that does not parse (or is no such
// list) gives false and an empty list: the card opens with an empty list and
// a warning, never a crash. An empty text is an empty list.
bool ReadConverterFields(const QString& xml, std::vector<TConverterField>& fields);

// The rows to convert: named columns, each row a cell per column (null:
// empty), and the width of each column's longest text for the grid.
struct TConverterData {
    QStringList names;
    std::vector<int> widths;
    std::vector<std::vector<QVariant>> rows;
    int columnCount() const { return int(names.size()); }
};

// A table pasted as text: lines by CR LF, LF or CR, empty lines skipped;
// cells by TAB, a TAB at a line's end opening no cell; the cell "NULL"
// (exactly) empty. Columns "f0", "f1"... as many as the widest line.
// Every row is padded to that width, so one line of a hundred thousand TABs
// among many short ones would cost rows times that in cells and a grid as
// wide: a line of more than kMaxPastedColumns cells, or more than
// kMaxPastedCells cells once padded, raises an Error that tells the user.
constexpr int kMaxPastedColumns = 1000;
constexpr qint64 kMaxPastedCells = 2000000;
TConverterData SplitPastedTable(const QString& text);

// The list completed from the data's columns: a row for every column that
// has none (its node the column's name unless that is a number); rows that
// exist keep their node and their tick.
void CompleteConverterFields(std::vector<TConverterField>& fields, const QStringList& columnNames);

// A name an XML element may have.
bool IsXmlName(const QString& name);

// A cell as the message writes it: numbers with '.', dates in the plan's
// date format, texts with '&', '<' and '>' escaped, null empty.
QString ConverterValueText(const QVariant& value, const QString& dateTimeFormat);

// What the message is written with: the plan's envelope and nodes.
struct TConverterPlan {
    QString name;
    QString thisNode;
    QString remoteNode;
    QString fileTemplate;
    QString dateTimeFormat;
};

// The message's name: the moment of writing to the second, ".xml"; a second
// message of the same second gets its own name on the server.
QString ConverterMessageFileName(const QDateTime& at);

// Writes the message: the envelope's head with its tags, one element per
// data row with the exported columns (each list row paired with the column
// its id names), the envelope's tail as it stands; UTF-8 without a byte
// order mark. Raises zx::Error, writing nothing, when the envelope holds no
// "#message#" or a node is no XML name; raises when the device refuses bytes.
void WriteConverterMessage(QIODevice& out, const TConverterPlan& plan, const QString& messageNumber,
                           const QString& elementRoot, const std::vector<TConverterField>& fields,
                           const TConverterData& data);

} // namespace zx
