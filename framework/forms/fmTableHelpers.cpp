/*
 * Tells from a field's text whether a row's flag is on, and builds the icons for a list's picture
 * column by painting a red cross over the style's own file and folder icons.
 */
#include "framework/forms/fmTableHelpers.h"

#include "core/data/Field.h"

#include <QPainter>
#include <QPen>
#include <QPixmap>
#include <QStyle>

namespace zx {

bool TableFieldIsSet(const TField* field, int64_t record)
{
    // A column the table lacks (null field) reads as not set, like a null value.
    if (!field || field->isNullAt(record))
        return false;
    const QString text = field->valueAt(record).toString();
    return !text.isEmpty() && text != QLatin1String("0");
}

namespace {

QIcon crossed(const QIcon& base, QStyle* style)
{
    QPixmap pm = base.isNull() ? QPixmap(16, 16) : base.pixmap(16, 16);
    // A new QPixmap holds undefined pixels, so it is cleared before the cross is painted on it.
    if (base.isNull())
        pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(3, 3, 13, 13);
    p.drawLine(13, 3, 3, 13);
    Q_UNUSED(style);
    return QIcon(pm);
}

} // namespace

QList<QIcon> TableRowPictures(QStyle* style)
{
    const QIcon element = style->standardIcon(QStyle::SP_FileIcon);
    const QIcon folder = style->standardIcon(QStyle::SP_DirIcon);
    return {element, crossed(element, style), folder, crossed(folder, style)};
}

} // namespace zx
