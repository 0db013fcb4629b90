#include "appserver/simulator/documents/DocumentCommands.h"

#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/documents/AddressRegister.h"
#include "core/services/KernelKinds.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

namespace zx {

using namespace kernel;
using namespace sim;

// Adds the days of the interval the calendar lacks, Monday to Friday as
// working; a day already there keeps the mark the user gave it.
std::vector<TJValue> TDocumentCommands::fillWorkdays(const TKernelCall& c)
{
    const QDate first = DaysToDateTime(c.d(0)).date();
    const QDate last = DaysToDateTime(c.d(1)).date();
    if (!first.isValid() || !last.isValid() || last < first)
        refuse(QStringLiteral("Задан неверный интервал дат."));
    if (last > first.addYears(10))
        refuse(QStringLiteral("Интервал дат не может превышать десять лет."));
    const std::unique_ptr<TFbStatement> merge =
        c.db().prepare(c.tr, "merge into tbWorkday w using (select cast(? as date) dt from rdb$database) s "
                             "on w.dt = s.dt when not matched then insert (dt, isWorkday) values (s.dt, ?)");
    for (QDate d = first; d <= last; d = d.addDays(1))
        merge->execute(c.tr,
                       {TJValue::fromDateTime(QDateTime(d, QTime(0, 0))), TJValue(d.dayOfWeek() <= 5 ? 1 : 0)});
    return {};
}

namespace {

// A point of the round and when the operator is expected there.
struct TDistrStop {
    int pointId = 0;
    QString point;
    double arrival = 0;
};

// What one machine is to get of one goods item, in base units.
struct TDistrNeed {
    int vmId = 0;
    QString vm;
    int pointId = 0;
    QString point;
    int nomenclatureId = 0;
    double quantity = 0;
    double outQuantity = 0;
};

// A forecast raised by percent, whole pieces rounded up; the small margin
// keeps 10 * 1.1 from coming out as 12.
double distrForecast(double sold, int percent)
{
    return sold <= 0 ? 0 : std::ceil(sold * (100 + percent) / 100.0 - 1e-9);
}

} // namespace

namespace {

// The goods lines of an issue: one per item, by name.
struct TDistrItem {
    QString name;
    int okeiId = 0;
    QString okei;
    double quantity = 0;
};

// What the forecast of one round gives: the points in the order visited,
// what each machine is to get, and the items in the order of the goods
// lines (order) with their totals.
struct TDistrRound {
    std::vector<TDistrStop> stops;
    std::vector<TDistrNeed> needs;
    std::map<int, TDistrItem> catalogue;
    std::vector<int> order;
    // The expiry date the goods get when keeping times are set (days).
    double keepUntil = 0;
};

// The goods an operator is to take on a round and how they spread over the
// machines: for each point of the waybill's trips (or the one point given),
// each machine standing there, each item its snack cells sold in the posted
// visits of the interval before the planned arrival, raised by the percent
// and rounded up; with "all goods" also the items its last visit put in its
// cells, at 0 when nothing was sold. With keeping times the goods get the
// arrival's day moved by the shift, and what a cell holds that expires
// before that day is to come out.
TDistrRound forecastRound(TFbTransaction& tr, int waybillId, int pointId, double arrival, int interval,
                          bool allNomenclatures, int percent, bool keepingTime, int shift)
{
    TFbDatabase& db = tr.database();
    if (percent < 0)
        refuse(QStringLiteral("Неверный процент: %1").arg(percent));
    if (interval < 0)
        refuse(QStringLiteral("Неверный интервал анализа продаж: %1").arg(interval));
    if (waybillId == 0 && pointId == 0)
        refuse(QStringLiteral("Укажите путевой лист либо торговую точку."));
    if (waybillId != 0
        && db.selectValue(tr, "select count(*) from tbDocWaybill where id = ? and isDeleted = 0", {I(waybillId)}).toInt() == 0)
        refuse(QStringLiteral("Путевой лист %1 не найден.").arg(waybillId));

    TDistrRound round;
    std::vector<TDistrStop>& stops = round.stops;
    if (pointId != 0) {
        const std::vector<TFbRow> point =
            db.select(tr, "select name from tbPoint where id = ? and isDeleted = 0", {I(pointId)});
        if (point.empty())
            refuse(QStringLiteral("Торговая точка %1 не найдена.").arg(pointId));
        if (arrival <= 0 && waybillId != 0) {
            const TJValue planned = db.selectValue(
                tr, "select first 1 coalesce(t.planned_arrival_dt, w.docDt) from tbDocWaybillTrip t "
                    "join tbDocWaybill w on w.id = t.docWaybill_id where t.docWaybill_id = ? and t.point_id = ? "
                    "order by t.trip_no, t.id",
                {I(waybillId), I(pointId)});
            arrival = planned.isNull() ? 0 : planned.toDays();
        }
        if (arrival <= 0)
            refuse(QStringLiteral("Не указано планируемое время прибытия на торговую точку."));
        stops.push_back({pointId, point[0][0].toString(), arrival});
    } else {
        std::set<int> seen;
        for (const TFbRow& r : db.select(tr,
                                         "select t.point_id, pt.name, coalesce(t.planned_arrival_dt, w.docDt) "
                                         "from tbDocWaybillTrip t join tbDocWaybill w on w.id = t.docWaybill_id "
                                         "join tbPoint pt on pt.id = t.point_id "
                                         "where t.docWaybill_id = ? order by t.trip_no, t.id",
                                         {I(waybillId)})) {
            // A point visited twice is served on the first visit.
            if (seen.insert(r[0].toInt()).second)
                stops.push_back({r[0].toInt(), r[1].toString(), r[2].isNull() ? 0 : r[2].toDays()});
        }
    }

    std::vector<TDistrNeed>& needs = round.needs;
    for (const TDistrStop& stop : stops) {
        const TJValue from = T(stop.arrival - interval);
        const TJValue to = T(stop.arrival);
        const double keepUntil = std::floor(stop.arrival) + shift;
        for (const TFbRow& vm : db.select(tr, "select id, name from tbVM where point_id = ? and isDeleted = 0 order by id",
                                          {I(stop.pointId)})) {
            const int vmId = vm[0].toInt();
            std::map<int, TDistrNeed> items;
            auto item = [&](int nomenclatureId) -> TDistrNeed& {
                TDistrNeed& n = items[nomenclatureId];
                n.vmId = vmId;
                n.vm = vm[1].toString();
                n.pointId = stop.pointId;
                n.point = stop.point;
                n.nomenclatureId = nomenclatureId;
                return n;
            };
            for (const TFbRow& r : db.select(tr,
                                             "select s.nomenclature_id, sum(s.total_quantity) from tbDocVMServiceSale s "
                                             "join tbDocVmService d on d.id = s.docVMService_id "
                                             "where d.vm_id = ? and d.isActual = 1 and d.isDeleted = 0 "
                                             "and d.docDt >= ? and d.docDt < ? and s.isSnack = 1 "
                                             "and s.nomenclature_id is not null group by s.nomenclature_id",
                                             {I(vmId), from, to})) {
                const double need = distrForecast(r[1].toDouble(), percent);
                if (need > 0 || allNomenclatures)
                    item(r[0].toInt()).quantity = need;
            }
            if (allNomenclatures)
                for (const TFbRow& r : db.select(
                         tr, "select distinct s.new_nomenclature_id from tbDocVMServiceSale s "
                             "where s.isSnack = 1 and s.new_nomenclature_id is not null "
                             "and coalesce(s.disconnected, 0) = 0 and s.docVMService_id = (select first 1 d.id "
                             "from tbDocVmService d where d.vm_id = ? and d.isActual = 1 and d.isDeleted = 0 "
                             "and d.docDt < ? order by d.docDt desc, d.id desc)",
                         {I(vmId), to}))
                    item(r[0].toInt());
            if (keepingTime)
                for (const TFbRow& r : db.select(
                         tr, "select nomenclature_id, sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) "
                             "from tbRegVMGoods where vm_id = ? and productType_id = 1 and docDt < ? "
                             "and keepingTime < ? group by nomenclature_id "
                             "having sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) > 0",
                         {I(vmId), to, T(keepUntil)}))
                    item(r[0].toInt()).outQuantity = r[1].toDouble();
            for (auto& [id, n] : items)
                needs.push_back(n);
        }
    }

    // The items' names and base units, and the goods lines: one per item,
    // by name.
    std::map<int, TDistrItem>& catalogue = round.catalogue;
    for (const TDistrNeed& n : needs) {
        auto [it, fresh] = catalogue.try_emplace(n.nomenclatureId);
        if (fresh) {
            const std::vector<TFbRow> row = db.select(
                tr, "select n.name, n.base_okei_id, o.name from tbNomenclature n left join tbOKEI o on o.id = n.base_okei_id "
                    "where n.id = ?",
                {I(n.nomenclatureId)});
            if (!row.empty())
                it->second = {row[0][0].toString(), row[0][1].toInt(), row[0][2].toString(), 0};
        }
        it->second.quantity += n.quantity;
    }
    for (const auto& [id, item] : catalogue)
        if (item.quantity > 0 || allNomenclatures)
            round.order.push_back(id);
    std::stable_sort(round.order.begin(), round.order.end(),
                     [&](int a, int b) { return catalogue[a].name.localeAwareCompare(catalogue[b].name) < 0; });
    round.keepUntil = stops.empty() ? 0 : std::floor(stops.front().arrival) + shift;
    return round;
}

// The expiry date a machine's goods get: its point's arrival moved by the
// shift.
double needKeepUntil(const TDistrRound& round, const TDistrNeed& n, int shift)
{
    double keep = round.keepUntil;
    for (const TDistrStop& stop : round.stops)
        if (stop.pointId == n.pointId)
            keep = std::floor(stop.arrival) + shift;
    return keep;
}

QString noGoodsMessage(int interval)
{
    return QStringLiteral("Нет товаров для выдачи: автоматы не продали ничего за %1 дн. до прибытия.").arg(interval);
}

} // namespace

std::vector<TJValue> TDocumentCommands::fillEmplDistr(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    const int interval = p[3].toInt();
    const bool allNomenclatures = p[4].toBool();
    const bool withNames = p[6].toBool();
    const bool keepingTime = p[7].toBool();
    const int shift = p[8].toInt();
    TDistrRound round = forecastRound(c.tr, p[0].toInt(), p[1].toInt(), p[2].toDouble(), interval, allNomenclatures,
                                      p[5].toInt(), keepingTime, shift);
    if (round.needs.empty())
        return {I(0), I(0), S(noGoodsMessage(interval))};

    std::vector<TJValue> out;
    auto head = [&](int nomenclatureId, double quantity, double keep) {
        const TDistrItem& item = round.catalogue[nomenclatureId];
        out.push_back(I(kEmplDistrRowMark));
        out.push_back(I(nomenclatureId));
        if (withNames)
            out.push_back(S(item.name));
        out.push_back(D(quantity));
        out.push_back(I(item.okeiId));
        if (withNames)
            out.push_back(S(item.okei));
        out.push_back(T(keepingTime ? keep : 0));
    };
    for (int id : round.order)
        head(id, round.catalogue[id].quantity, round.keepUntil);
    out.push_back(I(0));
    for (const TDistrNeed& n : round.needs) {
        head(n.nomenclatureId, n.quantity, needKeepUntil(round, n, shift));
        out.push_back(I(n.vmId));
        if (withNames)
            out.push_back(S(n.vm));
        out.push_back(I(n.pointId));
        if (withNames)
            out.push_back(S(n.point));
        out.push_back(D(n.outQuantity));
    }
    out.push_back(I(0));
    out.push_back(S(QString()));
    return out;
}

// The issues of a waybill's round, made as the clerk would make them one by
// one: per waybill, or per point visited when "separate", an issue of the
// waybill's firm and operator on the waybill's date from the warehouse
// chosen, its goods and machine lines forecast as "fill" (request 1021) does
// it. Posted when asked; with "skip on warnings" an issue whose posting
// reports anything (a shortage in the warehouse) is not made at all and its
// warning is told instead. The answer is the warnings, one a line, and the
// number of issues made.
std::vector<TJValue> TDocumentCommands::createEmplDistrs(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    TFbDatabase& db = tr.database();
    const int waybillId = p[0].toInt();
    const int warehouseId = p[1].toInt();
    const int interval = p[2].toInt();
    const int percent = p[3].toInt();
    const bool allNomenclatures = p[4].toBool();
    const bool separateByPoints = p[5].toBool();
    const bool actual = p[6].toBool();
    const bool skipOnError = p[7].toBool();
    const bool keepingTime = p[8].toBool();
    const int shift = p[9].toInt();
    if (warehouseId <= 0)
        refuse(QStringLiteral("Не указан склад."));
    if (db.selectValue(tr, "select count(*) from tbWarehouse where id = ?", {I(warehouseId)}).toInt() == 0)
        refuse(QStringLiteral("Склад %1 не найден.").arg(warehouseId));
    const std::vector<TFbRow> waybill = db.select(
        tr, "select firm_id, employee_id, docDt, docNo from tbDocWaybill where id = ? and isDeleted = 0", {I(waybillId)});
    if (waybill.empty())
        refuse(QStringLiteral("Путевой лист %1 не найден.").arg(waybillId));
    if (waybill[0][1].isNull())
        refuse(QStringLiteral("В путевом листе %1 не указан сотрудник.").arg(waybill[0][3].toString()));
    const TJValue firm = waybill[0][0];
    const TJValue employee = waybill[0][1];
    const TJValue docDt = waybill[0][2].isNull() ? T(0) : waybill[0][2];
    const int tableId =
        db.selectValue(tr, "select first 1 id from tbTable where upper(name) = 'TBDOCEMPLDISTR'").toInt();

    // The rounds: the whole waybill, or each of its points.
    std::vector<std::pair<int, QString>> rounds;
    if (separateByPoints) {
        std::set<int> seen;
        for (const TFbRow& r : db.select(tr,
                                         "select t.point_id, pt.name from tbDocWaybillTrip t "
                                         "join tbPoint pt on pt.id = t.point_id where t.docWaybill_id = ? "
                                         "order by t.trip_no, t.id",
                                         {I(waybillId)}))
            if (seen.insert(r[0].toInt()).second)
                rounds.emplace_back(r[0].toInt(), r[1].toString());
    } else {
        rounds.emplace_back(0, QString());
    }

    QStringList warnings;
    int created = 0;
    for (const auto& [pointId, pointName] : rounds) {
        const TDistrRound round = forecastRound(tr, waybillId, pointId, 0, interval, allNomenclatures, percent,
                                                keepingTime, shift);
        const QString where = pointId ? pointName : waybill[0][3].toString();
        if (round.order.empty()) {
            warnings << QStringLiteral("%1: нет товаров для выдачи.").arg(where);
            continue;
        }
        const TJValue arrival = pointId && !round.stops.empty() ? T(round.stops.front().arrival) : TJValue();
        db.execute(tr, "savepoint zx_empl_distr");
        TFbRow key;
        db.prepare(tr, "insert into tbDocEmplDistr (isActual, docDt, firm_id, warehouse_id, employee_id, "
                       "docWaybill_id, point_id, planned_arrival_dt) values (0, ?, ?, ?, ?, ?, ?, ?) returning id")
            ->execute(tr, {docDt, firm, I(warehouseId), employee, I(waybillId), pointId ? I(pointId) : TJValue(), arrival},
                      &key);
        const int id = key.empty() ? 0 : key[0].toInt();
        for (int item : round.order) {
            const TDistrItem& g = round.catalogue.at(item);
            db.execute(tr,
                       "insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, "
                       "okei_id, coeff) values (?, ?, ?, ?, ?, 1)",
                       {I(id), I(item), keepingTime ? T(round.keepUntil) : TJValue(), D(g.quantity),
                        g.okeiId ? I(g.okeiId) : TJValue()});
        }
        for (const TDistrNeed& n : round.needs) {
            const TDistrItem& g = round.catalogue.at(n.nomenclatureId);
            db.execute(tr,
                       "insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, "
                       "quantity, okei_id, coeff, out_quantity) values (?, ?, ?, ?, ?, ?, ?, 1, ?)",
                       {I(id), I(n.vmId), I(n.pointId), I(n.nomenclatureId),
                        keepingTime ? T(needKeepUntil(round, n, shift)) : TJValue(), D(n.quantity),
                        g.okeiId ? I(g.okeiId) : TJValue(), D(n.outQuantity)});
        }
        // Posted to see what its posting reports, then left posted or not as
        // asked.
        QString error;
        if (actual || skipOnError) {
            db.execute(tr, "update tbDocEmplDistr set isActual = 1 where id = ?", {I(id)});
            db.execute(tr, "execute procedure ZX_POST_DOCUMENT(?, ?)", {I(tableId), I(id)});
            error = db.selectValue(tr, "select actError from tbDocEmplDistr where id = ?", {I(id)}).toString();
        }
        const QString docNo = db.selectValue(tr, "select docNo from tbDocEmplDistr where id = ?", {I(id)}).toString();
        if (!error.isEmpty() && skipOnError) {
            db.execute(tr, "rollback to savepoint zx_empl_distr");
            warnings << QStringLiteral("%1: документ не создан.\r\n%2").arg(where, error);
            continue;
        }
        if (!actual && skipOnError) {
            db.execute(tr, "update tbDocEmplDistr set isActual = 0 where id = ?", {I(id)});
            db.execute(tr, "execute procedure ZX_POST_DOCUMENT(?, ?)", {I(tableId), I(id)});
        }
        db.execute(tr, "release savepoint zx_empl_distr only");
        if (!error.isEmpty())
            warnings << QStringLiteral("%1 (%2):\r\n%3").arg(docNo, where, error);
        ++created;
    }
    return {S(warnings.join(QStringLiteral("\r\n"))), I(created)};
}

std::vector<TJValue> TDocumentCommands::setNomenclaturePrices(const TKernelCall& c)
{
    // The catalogue takes the prices or the supplier of every product or of
    // none: everything is checked before the first row is written.
    if (c.p.size() < 4 || (c.p.size() - 4) % 3 != 0)
        refuse(QStringLiteral("Неверное число параметров установки цен."));
    TFbDatabase& db = c.db();
    const int priceTypeId = c.i(1);
    const int currencyId = c.i(2);
    const int clientId = c.i(3);
    if (currencyId <= 0)
        refuse(QStringLiteral("Не указана валюта."));
    if (db.selectValue(c.tr, "select count(*) from tbCurrency where id = ?", {I(currencyId)}).toInt() == 0)
        refuse(QStringLiteral("Валюта %1 не найдена.").arg(currencyId));
    if (priceTypeId != 0
        && db.selectValue(c.tr, "select count(*) from tbPriceType where id = ?", {I(priceTypeId)}).toInt() == 0)
        refuse(QStringLiteral("Тип цен %1 не найден.").arg(priceTypeId));
    if (clientId != 0
        && db.selectValue(c.tr, "select count(*) from tbClient where id = ? and isFolder = 0", {I(clientId)}).toInt() == 0)
        refuse(QStringLiteral("Контрагент %1 не найден.").arg(clientId));
    for (size_t n = 4; n < c.p.size(); n += 3) {
        const int itemId = c.i(n);
        const std::vector<TFbRow> item = db.select(
            c.tr, "select base_okei_id, name from tbNomenclature where id = ? and isFolder = 0", {I(itemId)});
        if (item.empty())
            refuse(QStringLiteral("Товар %1 не найден.").arg(itemId));
        if (c.p[n + 2].isNull() || c.d(n + 2) < 0 || !std::isfinite(c.d(n + 2)))
            refuse(QStringLiteral("Цена товара \"%1\" отрицательна.").arg(item.front()[1].toString()));
        const int okeiId = c.i(n + 1);
        const bool baseUnit = !item.front()[0].isNull() && item.front()[0].toInt() == okeiId;
        if (!baseUnit
            && db.selectValue(c.tr, "select count(*) from tbNomenclatureUnit where nomenclature_id = ? and okei_id = ?",
                              {I(itemId), I(okeiId)})
                       .toInt()
                   == 0)
            refuse(QStringLiteral("Единица измерения %1 не относится к товару \"%2\".")
                       .arg(okeiId)
                       .arg(item.front()[1].toString()));
    }
    const TJValue date = T(c.d(0));
    for (size_t n = 4; n < c.p.size(); n += 3) {
        if (priceTypeId != 0) {
            db.execute(c.tr, "delete from tbNomenclaturePrice where nomenclature_id = ? and priceType_id = ? and dt = ?",
                       {I(c.i(n)), I(priceTypeId), date});
            db.execute(c.tr,
                       "insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price) "
                       "values (?, ?, ?, ?, ?, ?)",
                       {I(c.i(n)), I(priceTypeId), I(c.i(n + 1)), date, I(currencyId), D(c.d(n + 2))});
        }
        if (clientId != 0)
            db.execute(c.tr, "update tbNomenclature set client_id = ? where id = ?", {I(clientId), I(c.i(n))});
    }
    return {};
}

std::vector<TJValue> TDocumentCommands::decodeAddress(const TKernelCall& c)
{
    // The service itself being out of reach is the fault switch's to play:
    // it answers with the service's host name (kernel::kAddressServiceHost).
    const QString source = c.s(0).trimmed();
    const TAddressDecoding a = TAddressRegister(c.tr).decode(source);
    return {S(source), S(a.unrecognised), I(a.addressQuality), I(a.coordinatesFrom), I(a.streetTowns),
            I(a.houseQuality), S(a.postalCode), S(a.region), S(a.regionCode), S(a.area), S(a.areaType), S(a.city),
            S(a.cityType), S(a.settlement), S(a.settlementType), S(a.street), S(a.streetType), S(a.house),
            S(a.houseType), S(a.block), S(a.blockType), S(a.flat), S(a.flatType), D(a.latitude), D(a.longitude)};
}

} // namespace zx
