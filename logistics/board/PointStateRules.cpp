#include "logistics/board/PointStateRules.h"

#include "core/text/Format.h"
#include "core/text/FormatSettings.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

int round10(double v)
{
    return int(std::lround(v / 10.0)) * 10;
}

// Lines of a stored text; the last empty piece of a trailing line break is
// no line.
QStringList storedLines(const QString& text)
{
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = t.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace

QColor ColorFromWin(int value)
{
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

int WinFromColor(const QColor& color)
{
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

int PointStateColor(bool hasError, bool hasWarning, bool hasDisconnected)
{
    if (hasError)
        return pointStateColor::Red;
    if (hasWarning)
        return pointStateColor::Olive;
    if (hasDisconnected)
        return pointStateColor::Blue;
    return pointStateColor::Green;
}

QString MapLineRest(const QString& text, int id)
{
    const QString prefix = QString::number(id) + QLatin1Char(';');
    for (const QString& line : storedLines(text))
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

QString PutMapLine(const QString& text, int id, const QString& rest)
{
    const QString prefix = QString::number(id) + QLatin1Char(';');
    QStringList lines = storedLines(text);
    bool replaced = false;
    for (QString& line : lines)
        if (line.startsWith(prefix)) {
            line = prefix + rest;
            replaced = true;
            break;
        }
    if (!replaced)
        lines << prefix + rest;
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

bool StoredBounds(const QString& map, int id, TBoxBounds& bounds)
{
    const QString rest = MapLineRest(map, id);
    if (rest.isNull())
        return false;
    const QStringList parts = rest.split(QLatin1Char(';'));
    if (parts.size() < 4)
        return false;
    int v[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return false;
    }
    if (v[2] < 1 || v[3] < 1)
        return false;
    bounds = {v[0], v[1], v[2], v[3]};
    return true;
}

QString BoundsText(const TBoxBounds& b)
{
    return QStringLiteral("%1;%2;%3;%4").arg(b.left).arg(b.top).arg(b.width).arg(b.height);
}

TBoxBounds GridBounds(int index, int count, int clientWidth, int clientHeight)
{
    constexpr int kGap = 10;
    count = std::max(count, 1);
    const int columns = int(std::ceil(std::sqrt(double(count))));
    const int rows = (count + columns - 1) / columns;
    const int cellWidth = std::max(clientWidth / columns, kGridMinBoxWidth + kGap);
    const int cellHeight = std::max(clientHeight / rows, kGridMinBoxHeight + kGap);
    const int column = index % columns;
    const int row = index / columns;
    TBoxBounds b;
    b.left = round10(column * cellWidth + kGap / 2.0);
    b.top = round10(row * cellHeight + kGap / 2.0);
    // Rounded down, so that a box never reaches into the next cell.
    b.width = std::max(10, (cellWidth - kGap) / 10 * 10);
    b.height = std::max(10, (cellHeight - kGap) / 10 * 10);
    return b;
}

int StoredColor(const QString& colors, int id, int def)
{
    const QString rest = MapLineRest(colors, id);
    bool ok = false;
    const int v = rest.trimmed().toInt(&ok);
    return ok ? v : def;
}

QStringList WholeNumberLines(const QString& text)
{
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]{1,9}$"));
    QStringList out;
    for (const QString& line : storedLines(text)) {
        const QString t = line.trimmed();
        if (whole.match(t).hasMatch())
            out << QString::number(t.toInt());
    }
    return out;
}

// ---- Statements

QString PointStateSubdivisionSql()
{
    return QStringLiteral("select Main.id, Main.name, C.name as currency from tbSubdivision Main "
                          "left join tbCurrency C on C.id = Main.currency_id order by Main.name");
}

QString PointStatePointSql()
{
    QString sql = QStringLiteral("select id, name, subdivision_id, operator1_employee_id");
    for (int d = 1; d <= 7; ++d)
        sql += QStringLiteral(", operator1_%1_employee_id").arg(d);
    sql += QStringLiteral(", operator2_employee_id");
    for (int d = 1; d <= 7; ++d)
        sql += QStringLiteral(", operator2_%1_employee_id").arg(d);
    return sql + QStringLiteral(" from tbPoint");
}

QString PointStateVmSql(const TPointStateOptions& o, const QString& login, int userId)
{
    const QString user = QString::number(userId);
    QString sql = QStringLiteral(
        "select  Main.id,  Main.point_id,  P.name as point,  P.subdivision_id,  Main.has_vm_error,  Main.err_descr,  "
        "case when T.isConnected = 0 then T.disconnection_tm end as disconnection_tm,  "
        "case when Main.terminal_id is null and COALESCE(Main.err_descr, '') = '' then 10 "
        "when Main.terminal_id is null then 11 "
        "when COALESCE(T.isConnected,0) = 1 then  case when COALESCE(Main.err_descr, '') = '' then 0       "
        "when has_vm_error=1 then 2       else 8  end "
        "else  case when COALESCE(Main.err_descr, '') = '' then 1       when has_vm_error=1 then 3       else 9  end  "
        "end as image_index,  Main.name as name,  Main.power_switched_off "
        "from tbVM Main inner join tbUser FirmFilterUser on FirmFilterUser.id = ");
    sql += user + QLatin1Char(' ');
    sql += QStringLiteral("left join tbTerminal T on Main.terminal_id = T.id ");
    sql += QStringLiteral("inner join tbPoint P on Main.point_id = P.id ");
    sql += QStringLiteral("left join tbSubdivision S on S.id = P.subdivision_id ");
    sql += QStringLiteral("where Main.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0");
    const QStringList ids = o.filterSubdivisionIds;
    if (o.filterBySubdivision && !ids.isEmpty())
        sql += QStringLiteral(" And S.id in(") + ids.join(QLatin1Char(',')) + QLatin1Char(')');
    if (login.toLower() != QLatin1String("admin")) {
        sql += QStringLiteral(" And (FirmFilterUser.allFirms = 1 or  exists(select id from tbUserFirm where user_id = ")
               + user + QStringLiteral(" and firm_id = S.firm_id and hasAccess = 1))");
        sql += QStringLiteral(" And (FirmFilterUser.allVms = 1 or  exists(select id from tbUserVm where user_id = ")
               + user + QStringLiteral(" and vm_id = Main.id))");
    }
    sql += o.groupByPoint ? QStringLiteral(" order by P.name, Main.name ")
                          : QStringLiteral(" order by S.name, P.name, Main.name ");
    return sql;
}

QString PointStateSaleSql(const TPointStateOptions& o)
{
    if (!o.needSales())
        return QString();
    QString sql = QStringLiteral("select Main.vm_id ");
    if (o.showLastLoading)
        sql += QStringLiteral("       ,max(case when Main.vmServiceKind_id in (2, 4) then Main.docDt end) as lastLoadingDt ");
    if (o.showLastSale)
        sql += QStringLiteral("       ,max(case when Main.total_quantity > 0 then Main.docDt end) as lastSaleDt ");
    const auto day = [](int back) {
        return QStringLiteral("{M DateDiff( dd, Main.docDate, getDate()) = %1} "
                              "   {F DateDiff(DAY, Main.docDate, cast('now' as timeStamp)) = %1} "
                              "   {O Trunc(Main.docDate) = Trunc(SYSDATE)%2} ")
            .arg(back)
            .arg(back ? QStringLiteral("-1") : QString());
    };
    if (o.showYesterdaySale)
        sql += QStringLiteral("       ,sum(case when ") + day(1) + QStringLiteral("then Main.total_quantity end) as yesterday_quantity ")
               + QStringLiteral("       ,sum(case when ") + day(1) + QStringLiteral("then Main.sale_total_amount end) as yesterday_amount ");
    if (o.showTodaySale)
        sql += QStringLiteral("       ,sum(case when ") + day(0) + QStringLiteral("then Main.total_quantity end) as today_quantity ")
               + QStringLiteral("       ,sum(case when ") + day(0) + QStringLiteral("then Main.sale_total_amount end) as today_amount ");
    sql += QStringLiteral("from tbDocVmService Main ");
    sql += QStringLiteral("where Main.isActual = 1 ");
    sql += QStringLiteral("group by Main.vm_id ");
    return sql;
}

QString PointStateEmployeeSql(const TPointStateOptions& o)
{
    if (!o.needEmployees())
        return QString();
    return QStringLiteral("select id, name, mobilePhone,  case when exists(select * from tbDocEmployeeLeave where "
                          "employee_id = Main.id and ? between beg_date and end_date) then 1 end as is_in_leave "
                          "from tbEmployee Main");
}

// ---- Reference rows

const TPsSubdivisionRow* TPsReference::subdivision(int id) const
{
    for (const TPsSubdivisionRow& s : subdivisions)
        if (s.id == id)
            return &s;
    return nullptr;
}

const TPsPointRow* TPsReference::point(int id) const
{
    for (const TPsPointRow& p : points)
        if (p.id == id)
            return &p;
    return nullptr;
}

const TPsPointRow* TPsReference::firstPointOf(int subdivisionId) const
{
    for (const TPsPointRow& p : points)
        if (p.subdivisionId == subdivisionId)
            return &p;
    return nullptr;
}

TOperatorInfo OperatorOfToday(const TPsPointRow& point, int weekday, const QHash<int, TPsEmployeeRow>& employees)
{
    const int d = std::clamp(weekday, 1, 7) - 1;
    const auto candidate = [&](int ofDay, int byDefault) -> const TPsEmployeeRow* {
        const int id = ofDay != 0 ? ofDay : byDefault;
        if (id <= 0)
            return nullptr;
        auto it = employees.constFind(id);
        if (it == employees.constEnd() || it->onLeave)
            return nullptr;
        return &*it;
    };
    const TPsEmployeeRow* e = candidate(point.operator1Day[d], point.operator1);
    if (!e)
        e = candidate(point.operator2Day[d], point.operator2);
    return e ? TOperatorInfo{e->name, e->phone} : TOperatorInfo{};
}

void BuildPointStateModel(QVector<TContainerInfo>& containers, const QVector<TPsVmRow>& vms,
                          const QHash<int, TPsSaleRow>* sales, const TPointStateOptions& o, const TPsReference& ref,
                          const QDate& today, const std::function<void(TContainerInfo&)>& place)
{
    QHash<int, int> index;
    for (int i = 0; i < containers.size(); ++i)
        index.insert(containers[i].id, i);
    const auto containerOf = [&](const TPsVmRow& vm) -> TContainerInfo& {
        const int id = o.groupByPoint ? vm.pointId : vm.subdivisionId;
        auto it = index.constFind(id);
        if (it != index.constEnd())
            return containers[*it];
        TContainerInfo c;
        c.id = id;
        const TPsPointRow* point = nullptr;
        const TPsSubdivisionRow* subdivision = nullptr;
        if (o.groupByPoint) {
            point = ref.point(id);
            if (point) {
                c.name = point->name;
                subdivision = ref.subdivision(point->subdivisionId);
            }
        } else {
            subdivision = ref.subdivision(id);
            if (subdivision)
                c.name = subdivision->name;
            point = ref.firstPointOf(id);
        }
        if (o.needEmployees() && point) {
            const TOperatorInfo op = OperatorOfToday(*point, today.dayOfWeek(), ref.employees);
            c.operatorName = op.name;
            c.operatorPhone = op.phone;
        }
        if (subdivision)
            c.currency = subdivision->currency;
        if (place)
            place(c);
        index.insert(id, containers.size());
        containers.append(c);
        return containers.last();
    };
    for (const TPsVmRow& vm : vms) {
        TContainerInfo& c = containerOf(vm);
        ++c.machineCount;
        const bool disconnected = vm.disconnectionTm != 0;
        if (o.showVmOk || disconnected || !vm.errDescr.isEmpty()) {
            TVMInfo t;
            t.id = vm.id;
            t.name = o.groupByPoint ? vm.name : vm.point + QStringLiteral(", ") + vm.name;
            t.type = vm.imageIndex;
            t.disconnectionTm = vm.disconnectionTm;
            t.powerOff = vm.powerSwitchedOff == 1;
            t.hasError = vm.hasVmError == 1;
            t.warning = vm.hasVmError != 1 && !vm.errDescr.isEmpty();
            t.errorText = vm.errDescr;
            if (t.name.size() > c.longestNameLength) {
                c.longestNameLength = int(t.name.size());
                c.longestNameIndex = int(c.tiles.size());
            }
            c.hasError = c.hasError || t.hasError;
            c.hasWarning = c.hasWarning || t.warning;
            c.hasDisconnected = c.hasDisconnected || disconnected;
            c.tiles.append(t);
        }
        if (sales) {
            auto it = sales->constFind(vm.id);
            if (it != sales->constEnd()) {
                if (o.showLastLoading)
                    c.lastLoading = std::max(c.lastLoading, it->lastLoadingDt);
                if (o.showLastSale)
                    c.lastSale = std::max(c.lastSale, it->lastSaleDt);
                if (o.showTodaySale) {
                    c.todayQuantity += it->todayQuantity;
                    c.todayAmount += it->todayAmount;
                }
                if (o.showYesterdaySale) {
                    c.yesterdayQuantity += it->yesterdayQuantity;
                    c.yesterdayAmount += it->yesterdayAmount;
                }
            }
        }
    }
    for (TContainerInfo& c : containers)
        c.stateColor = PointStateColor(c.hasError, c.hasWarning, c.hasDisconnected);
}

// ---- Texts

QString PointStateTimeText(double days, const QDate& today)
{
    if (days == 0)
        return QStringLiteral("-");
    const QDateTime t = DaysToDateTime(days);
    if (t.date() < today)
        return DateText(t.date());
    return t.time().toString(QStringLiteral("hh:mm"));
}

QString PointStateSalesText(qint64 quantity, double amount, const QString& currency)
{
    if (quantity == 0)
        return QStringLiteral("-");
    return QString::number(quantity) + QStringLiteral(" (")
           + GeneralFloatText(amount, 15, LocaleFormatSettings().decimalSeparator) + QLatin1Char(' ') + currency
           + QLatin1Char(')');
}

QString CutContainerName(const QString& name, int room, const std::function<int(const QString&)>& width)
{
    if (width(name) <= room || name.size() < 2)
        return name;
    QString text = name.left(name.size() - 2) + QStringLiteral("...");
    while (text.size() >= 5 && width(text) > room)
        text.remove(text.size() - 4, 1);
    return text;
}

QString TileStateText(const TVMInfo& tile, const QDate& today)
{
    if (tile.errorText.isEmpty() && tile.disconnectionTm == 0)
        return QString();
    QString text = tile.errorText;
    if (tile.disconnectionTm != 0) {
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        text += Translate(QStringLiteral("Отсоединён")) + QLatin1Char(' ')
                + PointStateTimeText(tile.disconnectionTm, today);
    }
    return text;
}

QColor TileStateColor(int type)
{
    switch (type) {
    case 0:
        return QColor(0x00, 0x80, 0x00);
    case 1:
        return QColor(0x00, 0x00, 0xFF);
    case 2:
    case 3:
        return QColor(0xFF, 0x00, 0x00);
    case 8:
    case 9:
        return QColor(0x80, 0x80, 0x00);
    default:
        return QColor(0x80, 0x80, 0x80);
    }
}

// ---- Tiles

namespace {

// The first column count whose cell aspect lies in [lo, hi]; 0 for none.
int searchColumns(int W, int areaHeight, int n, double hi, double lo)
{
    for (int i = 1; i <= n; ++i) {
        const int rows = (n + i - 1) / i;
        const double aspect = (double(W) / i) / (double(areaHeight) / rows);
        if (aspect < lo)
            return 0;
        if (aspect <= hi)
            return i;
    }
    return 0;
}

} // namespace

TTilesLayout LayoutTiles(int W, int top, int bottom, int n, const TTileMetrics& m)
{
    TTilesLayout l;
    if (top >= bottom || n <= 0)
        return l;
    const int areaHeight = bottom - top;
    if (double(W - 2) * areaHeight / n < 500) {
        l.grey = true;
        return l;
    }
    const double one = std::max(1, m.oneWidth(8));
    const double wide = m.longestWidth(8) / (2.0 * one);
    int c = searchColumns(W, areaHeight, n, wide, 0.9 * wide);
    for (double lo : {0.8, 0.7, 0.6, 0.5})
        if (!c)
            c = searchColumns(W, areaHeight, n, wide, lo * wide);
    if (!c)
        c = searchColumns(W, areaHeight, n, 1.4 * wide, 0.5 * wide);
    if (!c)
        c = 1;
    const int r = (n + c - 1) / c;
    const double cw = double(W - 2) / c;
    const double ch = double(areaHeight) / r;
    const int target = int(std::lround(ch * 2.0 / 3.0));
    int size = 8;
    // A bound on the growth: a font of text height target is far below it.
    while (m.height(size) < target && size < 1000)
        ++size;
    while (size >= 3 && m.height(size) > target)
        --size;
    while (size >= 3 && cw < m.longestWidth(size) + 2 * m.height(size))
        --size;
    const int s = m.height(size);
    l.columns = c;
    l.rows = r;
    l.cellWidth = cw;
    l.cellHeight = ch;
    l.fontSize = size;
    l.s = s;
    for (int k = 0; k < n; ++k) {
        const int x = k / r;
        const int y = k % r;
        const double x0 = x * cw;
        const int y0 = top + int(std::lround(y * ch)) + int(std::lround((ch - s) / 2.0));
        const int iconLeft = int(std::lround(x0 + s / 2.0));
        l.icons << QRect(QPoint(iconLeft, y0), QPoint(iconLeft + s, y0 + s));
        const int textLeft = int(std::lround(x0 + 2.0 * s));
        l.texts << QRect(QPoint(textLeft, y0), QPoint(int(std::lround(x0 + cw)), y0 + s));
        l.hits << QRect(QPoint(iconLeft, y0), QPoint(int(std::lround(x0 + cw)), y0 + s));
    }
    return l;
}

// ---- Zoom

int ZoomFromText(const QString& text, int current, int fitting)
{
    int zoom = current;
    if (text == Translate(QStringLiteral("Вписать"))) {
        zoom = fitting;
    } else {
        QString t = text;
        t.remove(QLatin1Char('%'));
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        if (!ok)
            return current;
        zoom = v;
    }
    return std::clamp(zoom, 10, 400);
}

int FitZoom(const QVector<TBoxBounds>& bounds, int boardWidth, int boardHeight)
{
    if (bounds.isEmpty())
        return 100;
    int R = 0, B = 0;
    for (const TBoxBounds& b : bounds) {
        R = std::max(R, b.left + b.width);
        B = std::max(B, b.top + b.height);
    }
    const int zx = int(double(boardWidth) / (R + 10) * 100);
    const int zy = int(double(boardHeight) / (B + 10) * 100);
    return std::min(zx, zy);
}

// ---- Mouse

TEdgeFlags PressEdges(int x, int y, int w, int h)
{
    TEdgeFlags e;
    e.left = x < 5;
    e.top = y < 5;
    e.right = x >= w - 5;
    e.bottom = y >= h - 5;
    return e;
}

Qt::CursorShape ZoneCursor(int x, int y, int w, int h)
{
    const bool l = x <= 4, r = x >= w - 5, t = y <= 4, b = y >= h - 5;
    if ((l && t) || (r && b))
        return Qt::SizeFDiagCursor;
    if ((r && t) || (l && b))
        return Qt::SizeBDiagCursor;
    if (l || r)
        return Qt::SizeHorCursor;
    if (t || b)
        return Qt::SizeVerCursor;
    return Qt::ArrowCursor;
}

bool DragBounds(TBoxBounds& b, const TEdgeFlags& edges, const QPoint& p, const QPoint& q)
{
    if (std::abs(p.x() - q.x()) < 5 && std::abs(p.y() - q.y()) < 5)
        return false;
    const TBoxBounds old = b;
    TBoxBounds n = b;
    if (edges.any()) {
        if (edges.left)
            n.left += p.x() - q.x();
        if (edges.top)
            n.top += p.y() - q.y();
        if (edges.right)
            n.width = p.x();
        if (edges.bottom)
            n.height = p.y();
    } else {
        n.left += p.x() - q.x();
        n.top += p.y() - q.y();
    }
    n.left = std::max(n.left, 10);
    n.top = std::max(n.top, 10);
    n.width = std::max(n.width, 100);
    n.height = std::max(n.height, 50);
    n.left = round10(n.left);
    n.top = round10(n.top);
    n.width = round10(n.width);
    n.height = round10(n.height);
    if (edges.left)
        n.width += old.left - n.left;
    if (edges.top)
        n.height += old.top - n.top;
    // The opposite edge stays, so a grabbed left or top edge stops where the
    // box would become narrower or lower than the least size.
    if (edges.left && n.width < 100) {
        n.left -= 100 - n.width;
        n.width = 100;
    }
    if (edges.top && n.height < 50) {
        n.top -= 50 - n.height;
        n.height = 50;
    }
    b = n;
    return true;
}

bool IsDoubleClick(qint64 msSinceLastClick, bool hadLastClick, const QPoint& release, const QPoint& press)
{
    return hadLastClick && msSinceLastClick <= 500 && std::abs(release.x() - press.x()) < 10
           && std::abs(release.y() - press.y()) < 10;
}

} // namespace zx
