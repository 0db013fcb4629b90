/*
 * Builds the SQL behind the machine monitor and turns its rows and flags into a tree, a button
 * layout, menu items and hints. MonitorTreeSql has the server work out an icon number for each
 * machine; ShapeMonitorTree then rewrites the loaded rows in place and links them by text keys, v,
 * p or s followed by an id, which MonitorMenuItems and MonitorKeyId read back. The icon filter
 * needs at least one pressed state, which MonitorKeepOneState provides. Nothing is kept between
 * calls.
 */
#include "fleet/kit/MonitorModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Translate.h"
#include "core/wire/JValue.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace zx {

namespace {

// The icon is chosen in a fixed order: no terminal gives 10 or 11, a connected terminal 0, 2 or 8,
// and the rest 1, 3 or 9. A null has_vm_error falls to the else branch, so a connected machine
// with an error text and no flag gets 8. The numbers must agree with monitorIcon and
// MonitorIconList. The text stops after the equals sign, so the user's id has to be appended next.
const char* const kMonitorTreeSelect =
    "select  'v' {MO +}{F ||} cast(Main.id as VarChar(10)) as id,  cast(null as varChar(11)) as"
    " parent_id,  Main.id as vm_id,  P.id as point_id,  P.name as point,  P.operator1_employee_id,"
    "  S.id as subdivision_id,  S.name as subdivision,  S.coordinator1_employee_id,  Main.location,"
    "  Main.err_descr,  case when T.isConnected = 0 then T.disconnection_tm end as disconnection_tm,"
    "  case when Main.terminal_id is null and COALESCE(Main.err_descr, '') = '' then 10 when"
    " Main.terminal_id is null then 11 when COALESCE(T.isConnected,0) = 1 then  case when"
    " COALESCE(Main.err_descr, '') = '' then 0       when has_vm_error=1 then 2       else 8  end"
    " else  case when COALESCE(Main.err_descr, '') = '' then 1       when has_vm_error=1 then 3"
    "       else 9  end  end as image_index,  Main.name as name,  Main.power_switched_off from tbVM"
    " Main inner join tbUser FirmFilterUser on FirmFilterUser.id = ";

// The working and the off-line counters count the machines their filter
// buttons show (icons 0 and 10, icons 1, 3 and 9): a terminal that has never
// reported (isConnected null) is off line, a machine without a terminal works.
const char* const kMonitorCountSelect =
    "select count(*) as cnt,        sum(case when (Main.terminal_id is null or T.isConnected = 1) and"
    " coalesce(Main.err_descr,'')='' then 1 end) as is_ok,        sum(case when Main.terminal_id is not null"
    " and coalesce(T.isConnected, 0) = 0 then 1 end) as is_disconnected,        sum(case when has_vm_error=1 then 1 end) as is_error,"
    "        sum(case when COALESCE(Main.err_descr, '') > '' and COALESCE(Main.has_vm_error, 0) = 0"
    " then 1 end) as is_low_product from tbVM Main left join tbTerminal T on Main.terminal_id = T.id"
    " left join tbPoint P on Main.point_id = P.id ";

bool monitorIsAdmin(const QString& login)
{
    return login.toLower() == QLatin1String("admin");
}

// The row filters of the lists, written out: firms granted, then machines granted.
QString monitorGrantClause(const QString& userId)
{
    // Needs the aliases FirmFilterUser and S in the query. A machine without a point has no
    // S.firm_id, the comparison with null never holds, and so only a user with allFirms = 1 sees
    // it.
    return QStringLiteral(" And ") + QStringLiteral("(FirmFilterUser.allFirms = 1 or ")
           + QStringLiteral(" exists(select id from tbUserFirm where user_id = ") + userId
           + QStringLiteral(" and firm_id = S.firm_id and hasAccess = 1))");
}

// Joined to the firm clause by And, so a machine must pass both: a granted firm does not open a
// machine that is not granted.
QString monitorVmGrantClause(const QString& userId)
{
    return QStringLiteral(" And ") + QStringLiteral("(FirmFilterUser.allVms = 1 or ")
           + QStringLiteral(" exists(select id from tbUserVm where user_id = ") + userId
           + QStringLiteral(" and vm_id = Main.id))");
}

} // namespace

QString MonitorIconList(const TMonitorFilter& filter)
{
    if (filter.allStates())
        return QString();
    // Each state adds its icons with a trailing comma, and the last comma is cut at the end. Ok
    // and error pressed give "(0,10,2,3)". Icon 3 belongs to both error and disconnected and may
    // appear twice, which an IN list allows.
    QString list = QStringLiteral("(");
    if (filter.ok)
        list += QStringLiteral("0,10,");
    if (filter.disconnected)
        list += QStringLiteral("1,3,9,");
    if (filter.error)
        list += QStringLiteral("2,3,");
    if (filter.lowProduct)
        list += QStringLiteral("8,9,11,");
    if (list.endsWith(u','))
        list.chop(1);
    return list + u')';
}

QString MonitorTreeSql(const QString& login, int userId, const TMonitorFilter& filter)
{
    const QString user = QString::number(userId);
    QString sql = QString::fromUtf8(kMonitorTreeSelect) + user + QStringLiteral(" ")
                  + QStringLiteral("left join tbVMModel Model on Main.vmModel_id = Model.id ")
                  + QStringLiteral("left join tbTerminal T on Main.terminal_id = T.id ")
                  + QStringLiteral("left join tbPoint P on Main.point_id = P.id ")
                  + QStringLiteral("left join tbSubdivision S on P.subdivision_id = S.id ")
                  + QStringLiteral("where Main.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0 ");
    if (!monitorIsAdmin(login))
        sql += monitorGrantClause(user) + monitorVmGrantClause(user);
    const QString icons = MonitorIconList(filter);
    // image_index is a column computed by the select, which its own where clause cannot name, so
    // the whole query becomes a derived table and the condition goes outside it.
    if (!icons.isEmpty())
        sql = QStringLiteral("select * from (") + sql + QStringLiteral(") Main ") + QStringLiteral("where image_index in ")
              + icons;
    return sql;
}

QString MonitorCountSql(const QString& login, int userId)
{
    QString sql = QString::fromUtf8(kMonitorCountSelect);
    // The admin's count needs neither the user nor the subdivision, so those joins are added only
    // for the grant clauses that read them. The sums have no else branch: a state without machines
    // comes back as null, not 0.
    if (monitorIsAdmin(login))
        return sql + QStringLiteral("where Main.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0");
    const QString user = QString::number(userId);
    return sql + QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = ") + user + QStringLiteral(" ")
           + QStringLiteral("left join tbSubdivision S on P.subdivision_id = S.id ")
           + QStringLiteral("where Main.isDeleted = 0 and coalesce(P.isDeleted, 0) = 0 ") + monitorGrantClause(user)
           + QStringLiteral(" ") + monitorVmGrantClause(user) + QStringLiteral(" ");
}

TMonitorStates MonitorKeepOneState(TMonitorStates down, TMonitorState clicked)
{
    // The order wraps around: releasing Ok (0) as the last pressed state presses Error (1), and
    // releasing LowProduct (3) presses Ok, since (3 + 1) % 4 is 0.
    if (std::none_of(down.begin(), down.end(), [](bool d) { return d; }))
        down[size_t((int(clicked) + 1) % 4)] = true;
    return down;
}

void ShapeMonitorTree(TDataSet& table, bool points, bool subdivisions)
{
    if (!table.active())
        return;
    TField* id = table.fieldByName(QStringLiteral("id"));
    TField* parent = table.fieldByName(QStringLiteral("parent_id"));
    TField* name = table.fieldByName(QStringLiteral("name"));
    TField* image = table.fieldByName(QStringLiteral("image_index"));
    TField* pointId = table.fieldByName(QStringLiteral("point_id"));
    TField* point = table.fieldByName(QStringLiteral("point"));
    TField* operatorId = table.fieldByName(QStringLiteral("operator1_employee_id"));
    TField* subdivisionId = table.fieldByName(QStringLiteral("subdivision_id"));
    TField* subdivision = table.fieldByName(QStringLiteral("subdivision"));
    TField* coordinatorId = table.fieldByName(QStringLiteral("coordinator1_employee_id"));

    // The nodes hold copies of the field values, because the fields follow the current row and the
    // new rows are written only after the walk.
    struct TPointNode {
        TJValue pointId, name, subdivisionId, operatorId, coordinatorId;
        QString parent;
    };
    struct TSubdivisionNode {
        TJValue subdivisionId, name, coordinatorId;
    };
    // Keyed by the id's text: a point or subdivision without id is met as "".
    QHash<QString, int> pointOf, subdivisionOf;
    std::vector<TPointNode> pointNodes;
    std::vector<TSubdivisionNode> subdivisionNodes;
    const bool shaping = points || subdivisions;

    // Renamed and appended rows stay where they are until the walk is over.
    const bool indexes = table.indexesEnabled();
    table.disableControls();
    table.setIndexesEnabled(false);
    // Restores on every way out, an exception included, and in reverse order: the indexes return
    // before the controls are enabled again.
    struct TRestore {
        TDataSet& t;
        bool indexes;
        ~TRestore()
        {
            t.setIndexesEnabled(indexes);
            t.enableControls();
        }
    } restore{table, indexes};
    for (table.first(); !table.eof(); table.next()) {
        const bool atPoint = !pointId->isNull();
        // With points hidden the point's name moves into the machine's, as in "Station, Machine
        // 5"; a missing or empty name adds no stray comma.
        const bool rename = !points && !point->isNull() && !point->asString().isEmpty();
        if (!rename && !(shaping && atPoint))
            continue;
        table.edit();
        if (rename)
            name->setAsString(point->asString() + QStringLiteral(", ") + name->asString());
        if (shaping && atPoint) {
            // Points without a subdivision share the empty key, so they gather under one node
            // whose id is the bare "s".
            const QString subKey = subdivisionId->isNull() ? QString() : subdivisionId->asString();
            if (subdivisions && !subdivisionOf.contains(subKey)) {
                subdivisionOf.insert(subKey, int(subdivisionNodes.size()));
                subdivisionNodes.push_back({subdivisionId->value(), subdivision->value(), coordinatorId->value()});
            }
            // With both levels on, machines 5 and 6 at point 7 of subdivision 2 both get the
            // parent "p7"; later the rows "p7" with parent "s2" and "s2" are appended once each.
            // With subdivisions alone the machines hang directly on "s2".
            if (points) {
                const QString pointKey = pointId->asString();
                if (!pointOf.contains(pointKey)) {
                    pointOf.insert(pointKey, int(pointNodes.size()));
                    pointNodes.push_back({pointId->value(), point->value(), subdivisionId->value(), operatorId->value(),
                                          coordinatorId->value(),
                                          subdivisions ? QStringLiteral("s") + subKey : QString()});
                }
                parent->setAsString(QStringLiteral("p") + pointKey);
            } else {
                parent->setAsString(QStringLiteral("s") + subKey);
            }
        }
        table.post();
    }
    // Appending only now keeps the loop above from meeting the new rows and treating them as
    // machines.
    for (const TPointNode& p : pointNodes) {
        table.append();
        id->setAsString(QStringLiteral("p") + p.pointId.toString());
        name->setValue(p.name);
        // Without the subdivision level the parent is left unset and the point stands at the top
        // of the tree.
        if (!p.parent.isEmpty())
            parent->setAsString(p.parent);
        image->setAsInteger(monitorIcon::Point);
        pointId->setValue(p.pointId);
        subdivisionId->setValue(p.subdivisionId);
        operatorId->setValue(p.operatorId);
        coordinatorId->setValue(p.coordinatorId);
        table.post();
    }
    for (const TSubdivisionNode& s : subdivisionNodes) {
        table.append();
        // Must give the same text as the parent keys built during the walk, including "s" for a
        // null id, or the children lose their parent.
        id->setAsString(QStringLiteral("s") + (s.subdivisionId.isNull() ? QString() : s.subdivisionId.toString()));
        name->setValue(s.name);
        image->setAsInteger(monitorIcon::Subdivision);
        subdivisionId->setValue(s.subdivisionId);
        coordinatorId->setValue(s.coordinatorId);
        table.post();
    }
    table.first();
}

TMonitorPanelLayout MonitorPanelLayout(int W, int L, int H, int top, const std::array<int, 5>& widths)
{
    // The panel's order, not that of TMonitorState: here low product comes before disconnected, so
    // the two cannot index each other's arrays.
    enum { Ok, Error, LowProduct, Disconnected, Total };
    TMonitorPanelLayout out;
    const int four = widths[Ok] + widths[Error] + widths[LowProduct] + widths[Disconnected];
    const int five = four + widths[Total];
    const auto row = [&](int count, int gap, int rowTop) {
        int x = L + gap;
        for (int i = 0; i < count; ++i) {
            out.left[size_t(i)] = x;
            out.top[size_t(i)] = rowTop;
            x += widths[size_t(i)] + gap;
        }
    };
    if (W >= L + five) {
        out.rows = 1;
        out.height = H + 8;
        // Five buttons leave six gaps. With L = 0, W = 560 and buttons of 100 the gap is 60 / 6 =
        // 10, and the left edges are 10, 120, 230, 340 and 450.
        row(5, (W - five) / 6, top);
        return out;
    }
    if (W >= L + four) {
        out.rows = 2;
        out.height = 2 * H + 12;
        row(4, (W - four) / 5, top);
        // The total does not fit beside the other four, so it is centred on a row of its own, 4
        // pixels below them.
        out.left[Total] = L + (W - L - widths[Total]) / 2;
        out.top[Total] = top + H + 4;
        return out;
    }
    out.rows = 3;
    out.height = 3 * H + 20;
    // Both pairs use the gap worked out from the ok and error widths, so the second column lines
    // up only if ok and low product are equally wide. A panel too narrow for the pair gets no gap
    // instead of a negative one.
    const int gap = std::max(0, (W - L - widths[Ok] - widths[Error]) / 3);
    out.left[Ok] = L + gap;
    out.left[Error] = out.left[Ok] + widths[Ok] + gap;
    out.left[LowProduct] = L + gap;
    out.left[Disconnected] = out.left[LowProduct] + widths[LowProduct] + gap;
    out.top[Ok] = out.top[Error] = top;
    out.top[LowProduct] = out.top[Disconnected] = top + H;
    // Centring in a panel narrower than the button would give a negative left edge; the limit
    // keeps the button's start visible.
    out.left[Total] = std::max(0, L + (W - L - widths[Total]) / 2);
    out.top[Total] = top + 2 * H + 4;
    return out;
}

QStringList MonitorMenuItems(const TMonitorMenuRow& row)
{
    // An empty id gives a null character that matches no kind, so the items tied to a machine or
    // point row drop out, while mnTotalAudit is still offered.
    const QChar kind = row.id.isEmpty() ? QChar() : row.id.at(0);
    const bool vm = kind == u'v';
    const bool subdivision = kind == u's';
    const bool pointRow = kind == u'p';
    QStringList items;
    const auto add = [&](const char* item, bool shown) {
        if (shown)
            items << QLatin1String(item);
    };
    add("mnVMCard", vm);
    add("mnVmAnalysis", vm);
    add("mnPoint", !subdivision && row.hasPoint);
    add("mnOperator", !subdivision && row.hasOperator);
    add("mnPointAnalysis", !subdivision && row.hasPoint);
    add("mnSubdivision", row.hasSubdivision);
    add("mnCoordinator", row.hasCoordinator);
    add("mnPutToPoint", vm);
    add("mnRemoveFromPoint", vm && row.hasPoint);
    add("mnNewDocVmService", vm);
    // A point row is its own point and needs no hasPoint, while a machine must have been put to
    // one.
    add("mnPointAudit", pointRow || (vm && row.hasPoint));
    add("mnTotalAudit", true);
    add("mnDeleteVM", vm);
    add("mnMarkVMasDeleted", vm);
    return items;
}

int MonitorKeyId(const QString& key)
{
    // The bare key "s" of the node without a subdivision gives 0, and so does a tail that is not a
    // number.
    return key.size() > 1 ? key.mid(1).toInt() : 0;
}

QString MonitorHint(const QString& name, const QString& location, const QString& error,
                    const QString& disconnectionTime)
{
    QString hint = name;
    for (const QString& line : {location, error})
        if (!line.isEmpty())
            hint += u'\n' + line;
    if (!disconnectionTime.isEmpty())
        hint += u'\n' + Translate(QStringLiteral("Терминал отсоединён ")) + disconnectionTime;
    return hint;
}

} // namespace zx
