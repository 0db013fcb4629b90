#include "fleet/documents/OperatorFormXml.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QSet>

#include <cfenv>
#include <climits>
#include <cmath>

namespace zx {

TOperatorFormXml::TOperatorFormXml(const QString& xml)
{
    if (xml.size() > kOperatorFormMaxXml)
        throw Error(TranslateFmt(QStringLiteral("Бланк слишком велик: % символов."), {xml.size()}));
    if (xml.trimmed().isEmpty())
        return;
    QString message;
    int line = 0;
    int column = 0;
    if (!m_doc.setContent(xml, &message, &line, &column))
        throw Error(TranslateFmt(QStringLiteral("Ошибка чтения XML бланка (строка %, позиция %): %"),
                                 {line, column, message}));
    m_root = m_doc.documentElement();
}

QString TOperatorFormXml::note() const
{
    return operatorFormText(m_root, QStringLiteral("note"));
}

double TOperatorFormXml::complaintAmount() const
{
    return operatorFormDecimal(operatorFormText(m_root, QStringLiteral("complaint_amount"))).value_or(0.0);
}

int TOperatorFormXml::snackInventory() const
{
    const QString text = operatorFormText(m_root, QStringLiteral("snack_inventory"));
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : 1;
}

QList<QDomElement> TOperatorFormXml::children(const QString& section) const
{
    QList<QDomElement> list;
    if (m_root.isNull())
        return list;
    const QDomElement parent = m_root.firstChildElement(section);
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
        list.push_back(e);
    return list;
}

namespace {

// The whole number a product value names; nullopt for "0", "-1", empty and
// what is not whole.
std::optional<int> operatorFormProductId(const QString& value)
{
    bool ok = false;
    const int id = value.toInt(&ok);
    if (!ok || id == 0 || id == -1)
        return std::nullopt;
    return id;
}

} // namespace

QList<int> TOperatorFormXml::nomenclatureIds() const
{
    QList<int> ids;
    QSet<int> seen;
    for (const QList<QDomElement>& items : {snacks(), drinks(), fillers()})
        for (const QDomElement& item : items)
            if (const auto id = operatorFormProductId(operatorFormText(item, QStringLiteral("new_nomenclature_id"))))
                if (!seen.contains(*id)) {
                    seen.insert(*id);
                    ids.push_back(*id);
                }
    return ids;
}

QString operatorFormText(const QDomElement& item, const QString& name)
{
    if (item.isNull())
        return QString();
    return item.firstChildElement(name).text();
}

int operatorFormInt(const QString& text)
{
    bool ok = false;
    const int n = text.toInt(&ok);
    return ok ? n : -1;
}

std::optional<double> operatorFormDecimal(const QString& text)
{
    // The handheld writes decimals in its own locale; a desktop in another
    // must still read them.
    QString t = text.trimmed();
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int> operatorFormRoundHalfEven(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(mode);
    if (r < double(INT_MIN) || r > double(INT_MAX))
        return std::nullopt;
    return int(r);
}

QString operatorFormNamesSql(const QList<int>& ids)
{
    if (ids.isEmpty())
        return QString();
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return QStringLiteral("select id, name from tbNomenclature where id in (") + texts.join(QLatin1Char(','))
           + QStringLiteral(")");
}

QString operatorFormNewName(const QString& value, const QHash<int, QString>& names, bool container)
{
    if (value.isEmpty() || value == QLatin1String("-1"))
        return QString();
    if (value == QLatin1String("0"))
        return Translate(container ? QStringLiteral("ПУСТОЙ КОНТЕЙНЕР") : QStringLiteral("ПУСТАЯ ЯЧЕЙКА"));
    if (const auto id = operatorFormProductId(value); id && names.contains(*id))
        return names.value(*id);
    return TranslateFmt(QStringLiteral("НОМЕНКЛАТУРА % НЕ НАЙДЕНА"), {value});
}

void LoadXmlPricePair(const QDomElement& item, const QString& name, QVariantMap& row)
{
    const QString price = operatorFormText(item, name);
    if (!price.isEmpty())
        row.insert(name, operatorFormDecimal(price).value_or(0.0));
    const QString fresh = QStringLiteral("new_") + name;
    const QString newPrice = operatorFormText(item, fresh);
    if (!newPrice.isEmpty())
        row.insert(fresh, operatorFormDecimal(newPrice).value_or(0.0));
}

namespace {

void operatorFormPrices(const QDomElement& item, QVariantMap& row)
{
    for (const char* name : {"price", "price1", "card_price", "card2_price"})
        LoadXmlPricePair(item, QLatin1String(name), row);
}

void operatorFormNewProduct(const QDomElement& item, const QHash<int, QString>& names, bool container,
                            QVariantMap& row)
{
    const QString value = operatorFormText(item, QStringLiteral("new_nomenclature_id"));
    if (const auto id = operatorFormProductId(value))
        row.insert(QStringLiteral("new_nomenclature_id"), *id);
    else if (value == QLatin1String("0"))
        row.insert(QStringLiteral("new_nomenclature_id"), 0);
    const QString name = operatorFormNewName(value, names, container);
    if (!name.isEmpty())
        row.insert(QStringLiteral("new_nomenclature"), name);
}

// A total that does not fit the page's whole-number column stays empty.
void operatorFormTotal(QVariantMap& row, qint64 total)
{
    if (total != 0 && total >= INT_MIN && total <= INT_MAX)
        row.insert(QStringLiteral("final_rest"), int(total));
}

} // namespace

QList<QVariantMap> operatorFormProductRows(const TOperatorFormXml& form, const QHash<int, QString>& names)
{
    QList<QVariantMap> rows;
    int n = 0;
    for (const QDomElement& item : form.snacks()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), ++n);
        row.insert(QStringLiteral("isSnack"), 1);
        row.insert(QStringLiteral("cell"), operatorFormInt(operatorFormText(item, QStringLiteral("no"))));
        row.insert(QStringLiteral("nomenclature"), operatorFormText(item, QStringLiteral("product")));
        qint64 total = 0;
        const int rest = operatorFormInt(operatorFormText(item, QStringLiteral("rest")));
        if (rest > 0) {
            row.insert(QStringLiteral("rest"), rest);
            total += rest;
        }
        const auto quantity = [&](const char* element, const char* alias, int sign) {
            const QString text = operatorFormText(item, QLatin1String(element));
            if (text.isEmpty())
                return;
            const int q = operatorFormInt(text);
            row.insert(QLatin1String(alias), q);
            total += qint64(sign) * q;
        };
        quantity("out", "out_quantity", -1);
        quantity("complaint", "complaint", -1);
        quantity("in", "in_quantity", 1);
        const QString vol = operatorFormText(item, QStringLiteral("vol"));
        if (!vol.isEmpty() && operatorFormInt(vol) > 0)
            row.insert(QStringLiteral("new_volume"), operatorFormInt(vol));
        operatorFormTotal(row, total);
        operatorFormNewProduct(item, names, false, row);
        operatorFormPrices(item, row);
        rows.push_back(row);
    }
    n = 0;
    for (const QDomElement& item : form.drinks()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), ++n);
        row.insert(QStringLiteral("isSnack"), 0);
        row.insert(QStringLiteral("cell"), operatorFormInt(operatorFormText(item, QStringLiteral("no"))));
        row.insert(QStringLiteral("nomenclature"), operatorFormText(item, QStringLiteral("product")));
        operatorFormNewProduct(item, names, false, row);
        operatorFormPrices(item, row);
        rows.push_back(row);
    }
    return rows;
}

QList<QVariantMap> operatorFormMaterialRows(const TOperatorFormXml& form, const QHash<int, QString>& names)
{
    QList<QVariantMap> rows;
    int n = 0;
    for (const QDomElement& item : form.fillers()) {
        QVariantMap row;
        row.insert(QStringLiteral("id"), ++n);
        row.insert(QStringLiteral("container"), operatorFormInt(operatorFormText(item, QStringLiteral("no"))));
        row.insert(QStringLiteral("nomenclature"), operatorFormText(item, QStringLiteral("nomenclature")));
        const int rest = operatorFormInt(operatorFormText(item, QStringLiteral("inventory_rest")));
        if (rest > 0)
            row.insert(QStringLiteral("inventory_rest"), rest);
        const QString outText = operatorFormText(item, QStringLiteral("out"));
        int out = 0;
        if (operatorFormDecimal(outText).value_or(0.0) > 0) {
            out = operatorFormInt(outText);
            row.insert(QStringLiteral("out_quantity"), out);
        }
        int in = 0;
        const double loaded = operatorFormDecimal(operatorFormText(item, QStringLiteral("in"))).value_or(0.0);
        if (loaded > 0) {
            const double factor =
                operatorFormDecimal(operatorFormText(item, QStringLiteral("factor"))).value_or(1.0);
            if (const auto q = operatorFormRoundHalfEven(loaded * factor)) {
                in = *q;
                row.insert(QStringLiteral("in_quantity"), in);
            }
        }
        if (rest > 0)
            operatorFormTotal(row, qint64(rest) - out + in);
        operatorFormNewProduct(item, names, true, row);
        rows.push_back(row);
    }
    return rows;
}

} // namespace zx
