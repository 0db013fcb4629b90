#include "fleet/FleetPictures.h"

#include <QPainter>
#include <QPixmap>

namespace zx {

QIcon DrawnFleetIcon(const std::function<void(QPainter& p, qreal unit)>& draw)
{
    QIcon icon;
    for (int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p, size / 16.0);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace zx
