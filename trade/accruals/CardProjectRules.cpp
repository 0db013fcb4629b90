#include "trade/accruals/CardProjectRules.h"

#include "core/text/Translate.h"

namespace zx {

std::optional<QString> BeginningOfDayText(const QString& shown)
{
    const QString text = shown.trimmed();
    // The mask's literal with every place blank: nothing typed.
    if (text.isEmpty() || text == QLatin1String(":") || QString(text).remove(u':').trimmed().isEmpty())
        return QString();
    if (text.size() != 5 || text[2] != u':')
        return std::nullopt;
    for (int i : {0, 1, 3, 4})
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    const int hours = text.left(2).toInt();
    const int minutes = text.mid(3, 2).toInt();
    if (hours > 23 || minutes > 59)
        return std::nullopt;
    return text;
}

QString BeginningOfDayError()
{
    return Translate(QStringLiteral("Укажите время в формате ЧЧ:ММ."));
}

} // namespace zx
