/*
 * Draws two small icons in code and shares them through a single registered TdmCommon. The first
 * object constructed becomes the shared one; instance creates it on demand, and its destructor
 * clears the registration so that a later call can make a new one.
 */
#include "core/gui/dmCommon.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>

namespace zx {

namespace {

TdmCommon* current = nullptr;

QPixmap blankGlyph()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    return pm;
}

QIcon ellipsisGlyph()
{
    QPixmap pm = blankGlyph();
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    for (int x : {3, 7, 11})
        p.drawRect(x, 10, 2, 2);
    return QIcon(pm);
}

QIcon folderGlyph()
{
    QPixmap pm = blankGlyph();
    QPainter p(&pm);
    const QColor outline(0x80, 0x60, 0x10);
    p.setPen(outline);
    p.setBrush(QColor(0xE8, 0xC0, 0x50));
    // The body is drawn second so that its top edge covers the tab's lower outline, both lying on
    // row 5.
    p.drawRect(1, 3, 6, 2);  // tab
    p.setBrush(QColor(0xF8, 0xD8, 0x70));
    p.drawRect(1, 5, 14, 9); // body
    return QIcon(pm);
}

} // namespace

TdmCommon::TdmCommon(QObject* parent) : QObject(parent)
{
    setObjectName(QStringLiteral("dmCommon"));
    // The order is that of the Glyph enum, which callers use as index.
    m_imageList = {ellipsisGlyph(), folderGlyph()};
    if (!current)
        current = this;
}

TdmCommon::~TdmCommon()
{
    if (current == this)
        current = nullptr;
}

TdmCommon* TdmCommon::instance()
{
    // The result of new is not stored here because the constructor sets current itself.
    if (!current)
        new TdmCommon(QCoreApplication::instance());
    return current;
}

} // namespace zx
