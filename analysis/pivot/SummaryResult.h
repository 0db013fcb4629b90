#pragma once

#include "core/text/XmlElement.h"
#include "core/wire/FieldType.h"
#include "core/wire/JValue.h"
#include "framework/forms/RegBalanceTree.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TDataSet;
class TField;
class TSelection;

// One aggregate column of the pivot: the result column it reads, its kind and
// how the grid names it.
struct TSummaryField {
    // Not the table footers' kinds: a count here is of distinct values.
    enum Kind { skSum, skMax, skMin, skAvg, skCnt };
    QString name;
    Kind kind = skSum;
    QString caption;
    QString band;
};

// A calculated field of the pivot's result.
struct TSummaryUserField {
    QString name;
    QString caption;
    QString group;
};

// What the tree is built from, read from the definition and the source
// selection at the start of each load.
struct TSummaryShape {
    QString xAlias;
    QString xKeyColumn;
    QString xDisplayColumn;
    QStringList yAliases;
    QStringList yKeyColumns;
    QStringList yCaptions;
    // "group_" + alias, and the source column's caption-and-band text.
    QStringList additionalColumns;
    QStringList additionalCaptions;
    std::vector<TSummaryField> summary;
    std::vector<TSummaryUserField> userFields;
    bool count = false;

    static TSummaryShape make(const TXmlElement& definition, const TSelection& source);
};

// A column of the result grid besides the key and the category.
struct TSummaryColumn {
    QString fieldName;
    // Caption, " | " and band, as the grid splits it.
    QString caption;
    bool footer = false;
};

struct TSummaryResultTree {
    std::vector<TXDimValue> xValues;
    int hiddenCount = 0;
    int levels = 0;
    int idWidth = 0;
    QString categoryCaption;
    std::vector<TSummaryColumn> columns;
    // Per field of the tree table: the grand total shown in the footer.
    QHash<QString, TJValue> grandTotals;
};

// Too many X values would make a table nobody can read, nor the grid hold.
constexpr int kSummaryMaxFields = 1024;

// The field of the grouped result a name stands for: the server cuts aliases
// to 31 characters.
const TField* SummaryResultField(const TDataSet& table, const QString& name);
// The key of a node: its level, then the key texts of its levels, each "_"
// and "\" inside a text escaped so that different texts never share a key.
QString SummaryNodeKey(int level, const QStringList& texts);
// The footer text of a grand total; empty when it is no number.
QString SummaryFooterText(const TJValue& value);

// Turns the grouped rows of table into the pivot tree in result (closed, its
// fields defined anew and filled, parents before their children). Raises
// "ID field is too small (TfmSummary.loadResultTable)." and the other
// developer errors of the load.
TSummaryResultTree LoadSummaryResult(const TSummaryShape& shape, const TDataSet& table, TDataSet& result);

} // namespace zx
