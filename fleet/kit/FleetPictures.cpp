#include "fleet/kit/FleetPictures.h"

#include "fleet/kit/MonitorModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace zx {

namespace {

// A disc for the terminal's connection (green online, grey offline, an
// empty ring without a terminal) and a badge for an error: red for the
// machine's own, orange for any other.
QIcon vmStatePicture(int state)
{
    const bool noTerminal = state >= 6;
    const bool connected = state % 2 == 0 && !noTerminal;
    const bool machineError = state == 2 || state == 3;
    const bool otherError = state == 4 || state == 5 || state == 7;
    return DrawnFleetIcon([&](QPainter& p, qreal unit) {
        const QRectF disc(1.5 * unit, 1.5 * unit, 11 * unit, 11 * unit);
        if (noTerminal) {
            p.setPen(QPen(QColor(120, 120, 120), 1.5 * unit));
            p.setBrush(Qt::white);
        } else {
            p.setPen(QPen(connected ? QColor(20, 110, 30) : QColor(90, 90, 90), unit));
            p.setBrush(connected ? QColor(60, 180, 75) : QColor(170, 170, 170));
        }
        p.drawEllipse(disc);
        if (machineError || otherError) {
            const QRectF badge(8 * unit, 8 * unit, 7.5 * unit, 7.5 * unit);
            p.setPen(QPen(Qt::white, unit));
            p.setBrush(machineError ? QColor(220, 30, 30) : QColor(245, 150, 20));
            p.drawEllipse(badge);
            p.setPen(QPen(Qt::white, 1.4 * unit, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(badge.center().x(), badge.top() + 1.8 * unit),
                       QPointF(badge.center().x(), badge.center().y() + 0.6 * unit));
            p.drawPoint(QPointF(badge.center().x(), badge.bottom() - 1.6 * unit));
        }
    });
}

// A shop front for a point of sale, a block of buildings for a subdivision.
QIcon monitorPlacePicture(bool subdivision)
{
    return DrawnFleetIcon([&](QPainter& p, qreal u) {
        p.setPen(QPen(QColor(60, 60, 90), u));
        if (subdivision) {
            p.setBrush(QColor(120, 150, 210));
            p.drawRect(QRectF(1.5 * u, 5.5 * u, 6 * u, 9 * u));
            p.drawRect(QRectF(7.5 * u, 2.5 * u, 7 * u, 12 * u));
            p.setPen(QPen(Qt::white, u));
            for (qreal y : {4.5, 7.5, 10.5})
                p.drawLine(QPointF(9.5 * u, y * u), QPointF(12.5 * u, y * u));
        } else {
            p.setBrush(QColor(240, 200, 90));
            p.drawRect(QRectF(2.5 * u, 7.5 * u, 11 * u, 7 * u));
            QPainterPath roof;
            roof.moveTo(1.5 * u, 7.5 * u);
            roof.lineTo(8 * u, 2 * u);
            roof.lineTo(14.5 * u, 7.5 * u);
            roof.closeSubpath();
            p.setBrush(QColor(200, 80, 60));
            p.drawPath(roof);
            p.setBrush(QColor(90, 60, 40));
            p.drawRect(QRectF(6.5 * u, 10 * u, 3 * u, 4.5 * u));
        }
    });
}

} // namespace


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

const QList<QIcon>& imVMState()
{
    static const QList<QIcon> pictures = [] {
        QList<QIcon> list;
        for (int state = 0; state <= 7; ++state)
            list.push_back(vmStatePicture(state));
        return list;
    }();
    return pictures;
}

const QList<QIcon>& monitorStateImages()
{
    static const QList<QIcon> images = [] {
        // The machine pictures of the machine list, numbered as the tree's query numbers them.
        const QList<QIcon>& vm = imVMState();
        QList<QIcon> list;
        for (int i = 0; i < monitorIcon::Count; ++i)
            list << QIcon();
        list[monitorIcon::Ok] = vm.value(0);
        list[monitorIcon::Disconnected] = vm.value(1);
        list[monitorIcon::Error] = vm.value(2);
        list[monitorIcon::DisconnectedError] = vm.value(3);
        list[monitorIcon::LowProduct] = vm.value(4);
        list[monitorIcon::DisconnectedLowProduct] = vm.value(5);
        list[monitorIcon::NoTerminal] = vm.value(6);
        list[monitorIcon::NoTerminalError] = vm.value(7);
        list[monitorIcon::Point] = monitorPlacePicture(false);
        list[monitorIcon::Subdivision] = monitorPlacePicture(true);
        // 6 and 7 number no state.
        return list;
    }();
    return images;
}

} // namespace zx
