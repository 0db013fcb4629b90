#pragma once

#include <QString>

#include <vector>

namespace zx {

class TXmlElement;

// Operator codes of a condition item, as the filter editor stores them.
enum class TFilterCondition : int {
    Equal = 1,
    NotEqual = 2,
    BeginsWith = 3,
    NotBeginsWith = 4,
    EndsWith = 5,
    NotEndsWith = 6,
    Contains = 7,
    NotContains = 8,
    Less = 9,
    LessOrEqual = 10,
    Greater = 11,
    GreaterOrEqual = 12,
    InFolder = 13,
    FolderEqual = 14,
    NotInFolder = 15,
    FolderNotEqual = 16,
};

struct TGridFilterItem {
    // Among all children of the item's element, from 0: date parameters are named by it.
    int position = 0;
    // The operator code as stored (condition items).
    QString condition;
    // Condition and dict items: the value or display text; list items: the element's own text.
    QString value;
    // Condition items of the folder operators and dict items: the record's key.
    QString id;
};

// One filtered column of a grid filter.
struct TGridFilterColumn {
    QString alias;
    // "condition", "list", "dict", or whatever was stored.
    QString type;
    int dataType = 0;
    bool operationAnd = false;
    bool include = false;
    QString keyField;
    std::vector<TGridFilterItem> items;
};

// The grid filter element read into plain values. The element's writer is the
// filter editor; columns without a type are left out.
class TGridFilter {
public:
    static TGridFilter read(const TXmlElement& filter);

    const TGridFilterColumn* findColumn(const QString& alias) const;

    std::vector<TGridFilterColumn> columns;
    // The free condition as typed.
    QString additional;
};

// "true"/"false" in any case, or a number (0 false).
bool ReadFilterBool(const QString& text);
bool IsFilterNumberType(int dataType);
bool IsFilterDateType(int dataType);
// Float and date values are stored in the user's locale number format (a "."
// is accepted too). A text that is no number raises, naming the column.
double ReadFilterNumber(const QString& text, const QString& columnAlias);

} // namespace zx
