#pragma once

#include <QDomDocument>
#include <QHash>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zx {

// The service form an operator fills in on the handheld, as the server keeps
// it: one XML text. Reading it never trusts it: a missing element reads as
// empty text, a number that does not read gives the form's own default, and
// only whole numbers ever reach a statement.

// Forms are a few kilobytes; anything far beyond that is refused before the
// parser sees it.
constexpr qsizetype kOperatorFormMaxXml = 4 * 1024 * 1024;

class TOperatorFormXml {
public:
    // An empty text is an empty form. Raises a clear error for text that is
    // not XML or is too long.
    explicit TOperatorFormXml(const QString& xml);

    QString note() const;
    double complaintAmount() const;
    int snackInventory() const;

    QList<QDomElement> snacks() const { return children(QStringLiteral("snack")); }
    QList<QDomElement> drinks() const { return children(QStringLiteral("drink")); }
    QList<QDomElement> fillers() const { return children(QStringLiteral("filler")); }

    // The new products the cells and containers name, each once, in the
    // order snacks, drinks, containers; "0", "-1", empty and anything that is
    // not a whole number left out.
    QList<int> nomenclatureIds() const;

private:
    QList<QDomElement> children(const QString& section) const;

    QDomDocument m_doc;
    QDomElement m_root;
};

// The text of the child element name; empty when there is none.
QString operatorFormText(const QDomElement& item, const QString& name);
// A whole number; -1 for anything else (empty text too).
int operatorFormInt(const QString& text);
// A decimal written with "." or ","; nullopt when it does not read.
std::optional<double> operatorFormDecimal(const QString& text);
// Half to even, as the handheld's totals are rounded; nullopt out of range.
std::optional<int> operatorFormRoundHalfEven(double value);

// The statement that names the products; empty without ids.
QString operatorFormNamesSql(const QList<int>& ids);

// What a new product field shows: the empty-cell text for "0", the product's
// name, or the not-found text with the value as written; empty for "", "-1".
QString operatorFormNewName(const QString& value, const QHash<int, QString>& names, bool container);

// A price and its new value into the row (LoadXmlPricePair): each set only
// when its element is not empty.
void LoadXmlPricePair(const QDomElement& item, const QString& name, QVariantMap& row);

// The rows of the pages "Продукты" (snack cells, then drink cells) and
// "Расходные материалы", by the pages' aliases; an alias a row lacks is an
// empty cell.
QList<QVariantMap> operatorFormProductRows(const TOperatorFormXml& form, const QHash<int, QString>& names);
QList<QVariantMap> operatorFormMaterialRows(const TOperatorFormXml& form, const QHash<int, QString>& names);

} // namespace zx
