#include "reference/EmployeeWeekdays.h"

#include <QApplication>
#include <QPalette>

namespace zx {

int weekdayOfField(const QString& fieldName)
{
    if (!fieldName.startsWith(QLatin1String("wd"), Qt::CaseInsensitive) || fieldName.size() < 3)
        return 0;
    const int day = fieldName.back().digitValue();
    return day >= 1 && day <= 7 ? day : 0;
}

QColor weekdayShade(int weekday)
{
    switch (weekday) {
    case 6:
    case 7:
        return QColor(255, 238, 238);
    case 1:
    case 3:
    case 5:
        return QColor(238, 238, 238);
    default:
        return QColor();
    }
}

void drawWeekdayColumnHeader(int weekday, TGridHeaderDrawArgs& args)
{
    args.alignment = Qt::AlignCenter;
    args.font.setBold(true);
    const QColor shade = weekdayShade(weekday);
    args.background = shade.isValid() ? shade : QApplication::palette().color(QPalette::Window);
}

void drawEmployeeWeekdayCell(int weekday, TGridCellDrawArgs& args)
{
    const bool marked = args.text == QLatin1String("1");
    if (marked) {
        args.text = QStringLiteral("+");
        args.alignment = Qt::AlignCenter;
    }
    if (args.focused)
        return;
    const QColor shade = marked ? QColor(166, 202, 240) : weekdayShade(weekday);
    if (shade.isValid())
        args.background = shade;
}

} // namespace zx
