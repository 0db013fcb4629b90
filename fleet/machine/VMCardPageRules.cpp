#include "fleet/machine/VMCardPageRules.h"

#include <QStringList>

namespace zx {

QColor vmCardAlarmColor()
{
    return QColor(0xFF, 0xCC, 0xCC);
}

QColor vmCardStaleColor()
{
    return QColor(0xFF, 0xFF, 0xCC);
}

bool vmCellListHolds(const QString& list, const QString& cell)
{
    const QString c = cell.trimmed();
    if (c.isEmpty())
        return false;
    return (QLatin1Char(' ') + list + QLatin1Char(',')).contains(QLatin1Char(' ') + c + QLatin1Char(','));
}

TVmSnackCellLook vmSnackCellLook(const QString& cell, const QString& expiredCells, const QString& staleCells,
                                 const QString& blockedCells)
{
    TVmSnackCellLook look;
    if (vmCellListHolds(expiredCells, cell))
        look.background = vmCardAlarmColor();
    if (vmCellListHolds(staleCells, cell))
        look.background = vmCardStaleColor();
    look.redFont = vmCellListHolds(blockedCells, cell);
    return look;
}

std::optional<QColor> vmConsumableBackground(const QString& minVolume, const QString& rest)
{
    const QString m = minVolume.trimmed();
    if (m.isEmpty())
        return std::nullopt;
    const QString r = rest.trimmed().isEmpty() ? QStringLiteral("0") : rest.trimmed();
    bool minOk = false;
    bool restOk = false;
    const double minValue = QString(m).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&minOk);
    const double restValue = QString(r).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&restOk);
    if (!minOk || !restOk)
        return std::nullopt;
    if (restValue < minValue)
        return vmCardAlarmColor();
    return std::nullopt;
}

double vmRefundPrice(bool electronic, double normalPrice, double cardPrice, double card2Price)
{
    if (!electronic)
        return normalPrice;
    if (cardPrice > 0)
        return cardPrice;
    if (card2Price > 0)
        return card2Price;
    return normalPrice;
}

int effectiveAuditProtocol(int vmProtocolId, const QString& prgName)
{
    if (prgName == QLatin1String("Payment Module"))
        return 5;
    if (prgName.startsWith(QLatin1String("List "), Qt::CaseInsensitive)
        || prgName.startsWith(QLatin1String("Payment Module +"), Qt::CaseInsensitive))
        return 4;
    return vmProtocolId;
}

bool isEvaDtsProtocol(int protocolId)
{
    return protocolId == 3 || protocolId == 4;
}

int serviceKindOfAuditReason(int auditReasonId)
{
    switch (auditReasonId) {
    case 4:
        return 3;
    case 5:
        return 2;
    case 6:
        return 4;
    case 7:
        return 5;
    default:
        return 1;
    }
}

QString auditTextForServiceDocument(const QString& auditFile, int vmProtocolId)
{
    if (!isEvaDtsProtocol(vmProtocolId))
        return auditFile;
    QString text = auditFile;
    text.replace(QChar(0), QLatin1Char(' '));
    return text;
}

std::optional<TVmHistoryTarget> vmHistoryTarget(const QString& rowId)
{
    if (rowId.size() < 2)
        return std::nullopt;
    bool ok = false;
    const QString key = rowId.mid(1);
    if (key.toLongLong(&ok) <= 0 || !ok)
        return std::nullopt;
    if (rowId.startsWith(QLatin1Char('p')))
        return TVmHistoryTarget{QStringLiteral("fiDocVMPlacingCard"), key};
    if (rowId.startsWith(QLatin1Char('r')))
        return TVmHistoryTarget{QStringLiteral("fiDocVMRemovalCard"), key};
    return std::nullopt;
}

QString vmProductsFrom()
{
    return QStringLiteral(
               "tbDocVMServiceSale Main inner join ( select isSnack, cell_container, sum(quantity) as quantity from ( "
               "select 1 as isSnack, cell_container, sum(case when quantity_in is null then 0 else quantity_in end - "
               "case when quantity_out is null then 0 else quantity_out end) as quantity from tbRegVMGoods where "
               "vm_id = ?vm_id and productType_id = ")
        + QStringLiteral("1") + QStringLiteral(" ") + QStringLiteral("group by cell_container ")
        + QStringLiteral("union all ") + QStringLiteral("  select isSnack, cell as cell_container, null as quantity ")
        + QStringLiteral("  from tbDocVMServiceSale ")
        + QStringLiteral("  where docVMService_id = ?last_docVMService_id ") + QStringLiteral(") ")
        + QStringLiteral("group by isSnack, cell_container ")
        + QStringLiteral(") Rest On Rest.cell_container = Main.cell and Rest.isSnack = Main.isSnack ")
        + QStringLiteral("inner join tbDocVmService Doc on Doc.id = Main.docVmService_id ")
        + QStringLiteral("inner join tbVM VM on VM.id = Doc.vm_id ")
        + QStringLiteral("left join tbVmModel Model on Model.id = VM.vmModel_id ");
}

QString vmConsumablesFrom()
{
    return QStringLiteral(
               "tbDocVMServiceFiller Main left join tbNomenclature Nmk on Nmk.id = Main.new_nomenclature_id inner join "
               "(select cell_container, sum(quantity) as quantity, sum(weight) as weight             from (        "
               "          select cell_container, sum(case when quantity_in is null then 0 else quantity_in end - case "
               "when quantity_out is null then 0 else quantity_out end) as quantity,                          "
               "sum((case when quantity_in is null then 0 else quantity_in end - case when quantity_out is null then "
               "0 else quantity_out end) * N.base_weight) as weight                   from tbRegVMGoods M          "
               "         inner join tbNomenclature N on N.id = M.nomenclature_id                   where vm_id = "
               "?vm_id and                         productType_id = ")
        + QStringLiteral("2") + QStringLiteral(" ") + QStringLiteral("                  group by cell_container ")
        + QStringLiteral("                  union all ") + QStringLiteral("                  select container_no, 0, 0 ")
        + QStringLiteral("                  from tbDocVMServiceFiller ")
        + QStringLiteral("                  where docVMService_id = ?last_docVMService_id ")
        + QStringLiteral("            ) ") + QStringLiteral("            group by 1 ")
        + QStringLiteral(") Rest On Rest.cell_container = Main.container_no ");
}

QString vmHistoryFrom()
{
    return QStringLiteral(
        "(select 'p' || cast(id as varchar(10)) as id,   isDeleted, isActual, docNo, docDt, vm_id, point_id, "
        "location, cast(null as integer) as warehouse_id from TbDocVMPlacing UNION ALL select 'r' || cast(id as "
        "varchar(10)) as id,   isDeleted, isActual, docNo, docDt, vm_id, null as point_id, null as location, "
        "warehouse_id from TbDocVMRemoval ) Main left join tbPoint Point on Point.id = Main.point_id left join "
        "tbWarehouse Warehouse on Warehouse.id = Main.warehouse_id ");
}

QString vmEventsFrom(int terminalId, int vmId, const QString& uniqueIndex)
{
    return QStringLiteral("(select * from tbTerminalLog M where M.event_dt between ?dt0_1 and ?dt0_2   and "
                          "((terminal_id = ")
        + QString::number(terminalId) + QStringLiteral(" and vm_id+0 is null) ") + QStringLiteral("      Or vm_id+0 = ")
        + QString::number(vmId) + QStringLiteral(") ") + QStringLiteral("PLAN JOIN (M INDEX (") + uniqueIndex
        + QStringLiteral(")) ") + QStringLiteral(") Main");
}

QString vmProductsWhere(int lastServiceId)
{
    return QStringLiteral("Main.docVMService_id = ") + QString::number(lastServiceId)
        + QStringLiteral(" and coalesce(Main.disconnected, 0) = 0");
}

QString vmConsumablesWhere(int lastServiceId)
{
    return QStringLiteral("Main.docVMService_id = ") + QString::number(lastServiceId);
}

QString vmEventsHiddenWhere()
{
    return QStringLiteral("Main.event_id <> 1 and Main.event_id <> 54 ");
}

namespace {

const char* const kVmCardPageRulesPlacingJoin =
    "left join tbDocVMPlacing DocVMPlacing On DocVMPlacing.id = ({O select * from (}select {F first 1}{M top 1} id "
    "from (select id, docDt from tbDocVMPlacing where isActual = 1 and vm_id = Main.vm_id and docDt < Main.audit_dt "
    "union all select null as id, docDt from tbDocVMRemoval where isActual = 1 and vm_id = Main.vm_id and docDt < "
    "Main.audit_dt ) M order by M.docDt desc {O ) where rownum <= 1})";

} // namespace

QString vmAuditListFrom()
{
    return QStringLiteral("tbVMAudit Main ") + QString::fromLatin1(kVmCardPageRulesPlacingJoin);
}

QString vmAuditCardFrom()
{
    return QStringLiteral("tbVMAudit Main left join tbVM VM On VM.id = Main.vm_id ")
        + QString::fromLatin1(kVmCardPageRulesPlacingJoin);
}

QString vmGoodsRegisterCondition(const QString& key)
{
    bool ok = false;
    const qlonglong id = key.trimmed().toLongLong(&ok);
    return QStringLiteral("Main.vm_id = ") + QString::number(ok ? id : -1);
}

} // namespace zx
