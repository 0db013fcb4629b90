#pragma once

#include "framework/forms/RegColumns.h"

#include "core/wire/JValue.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TDataSet;

// The most fields a balance tree holds; horizontal values beyond it are dropped.
constexpr int kRegMaxFields = 1024;

// One distinct value of the horizontal grouping field.
struct TXDimValue {
    QString key;
    QString caption;
};

// A user-defined field of the register's result.
struct TUserFieldDescr {
    QString name;
    QString caption;
};

// A column the result grid shows besides the category.
struct TRegResultColumn {
    QString fieldName;
    QString caption;
    // Resource columns and numeric user fields get a sum footer.
    bool sumFooter = false;
    bool additional = false;
};

// What the balance tree is built from: the aggregated rows and the column
// groups of the last refresh.
struct TRegTreeInput {
    const TDataSet* table = nullptr;
    const TRegColumns* horzColumns = nullptr;
    const TRegColumns* vertColumns = nullptr;
    const TRegColumns* additionalColumns = nullptr;
    const TRegColumns* resourceColumns = nullptr;
    std::vector<TUserFieldDescr> userFields;
};

// What the build leaves besides the rows.
struct TRegTree {
    std::vector<TXDimValue> xValues;
    // Horizontal values dropped by the field limit.
    int hiddenCount = 0;
    int levelCount = 0;
    // The dimensions of the bottom level, for the drill-down.
    QStringList lastLevelDims;
    // Per bottom row key: its values of lastLevelDims, kept apart so that a
    // value holding the key separator still reads back whole.
    QHash<QString, std::vector<TJValue>> bottomValues;
    // Per result field: the sum over the bottom rows.
    QHash<QString, double> footerTotals;
    QString categoryCaption;
    std::vector<TRegResultColumn> columns;
};

// The row key of a level: the level number, then each value, every "_" and
// "\" inside a value escaped, so that distinct rows never share a key.
QString RegRowKey(int level, const std::vector<TJValue>& values);
// Rounded to 6 decimals, as the server rounds the balances.
double RegRound6(double value);

// Turns the aggregated rows into the balance tree in result: a row per value
// combination of each vertical level, subtotals rolled up to the top, the
// resources split by the horizontal values. result is closed, given its
// fields anew and filled; rows come parents first.
TRegTree BuildRegTree(const TRegTreeInput& input, TDataSet& result);

} // namespace zx
