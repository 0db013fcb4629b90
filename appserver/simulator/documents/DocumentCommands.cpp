#include "appserver/simulator/documents/DocumentCommands.h"

#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/documents/AddressRegister.h"
#include "core/services/KernelKinds.h"

#include <QDate>
#include <QDateTime>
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

// The goods an operator is to take on a round and how they spread over the
// machines: for each point of the waybill's trips (or the one point given),
// each machine standing there, each item its snack cells sold in the posted
// visits of the interval before the planned arrival, raised by the percent
// and rounded up; with "all goods" also the items its last visit put in its
// cells, at 0 when nothing was sold. With keeping times the goods get the
// arrival's day moved by the shift, and what a cell holds that expires
// before that day is to come out.
std::vector<TJValue> TDocumentCommands::fillEmplDistr(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    TFbDatabase& db = tr.database();
    const int waybillId = p[0].toInt();
    const int pointId = p[1].toInt();
    double arrival = p[2].toDouble();
    const int interval = p[3].toInt();
    const bool allNomenclatures = p[4].toBool();
    const int percent = p[5].toInt();
    const bool withNames = p[6].toBool();
    const bool keepingTime = p[7].toBool();
    const int shift = p[8].toInt();
    if (percent < 0)
        refuse(QStringLiteral("Неверный процент: %1").arg(percent));
    if (interval < 0)
        refuse(QStringLiteral("Неверный интервал анализа продаж: %1").arg(interval));
    if (waybillId == 0 && pointId == 0)
        refuse(QStringLiteral("Укажите путевой лист либо торговую точку."));
    if (waybillId != 0
        && db.selectValue(tr, "select count(*) from tbDocWaybill where id = ? and isDeleted = 0", {I(waybillId)}).toInt() == 0)
        refuse(QStringLiteral("Путевой лист %1 не найден.").arg(waybillId));

    std::vector<TDistrStop> stops;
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

    std::vector<TDistrNeed> needs;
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
    if (needs.empty())
        return {I(0), I(0),
                S(QStringLiteral("Нет товаров для выдачи: автоматы не продали ничего за %1 дн. до прибытия.")
                      .arg(interval))};

    // The items' names and base units, and the goods lines: one per item,
    // by name.
    struct TItem {
        QString name;
        int okeiId = 0;
        QString okei;
        double quantity = 0;
    };
    std::map<int, TItem> catalogue;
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
    std::vector<int> order;
    for (const auto& [id, item] : catalogue)
        if (item.quantity > 0 || allNomenclatures)
            order.push_back(id);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return catalogue[a].name.localeAwareCompare(catalogue[b].name) < 0; });

    const double keepUntil = stops.empty() ? 0 : std::floor(stops.front().arrival) + shift;
    std::vector<TJValue> out;
    auto head = [&](int nomenclatureId, double quantity, double keep) {
        const TItem& item = catalogue[nomenclatureId];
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
    for (int id : order)
        head(id, catalogue[id].quantity, keepUntil);
    out.push_back(I(0));
    for (const TDistrNeed& n : needs) {
        double keep = keepUntil;
        for (const TDistrStop& stop : stops)
            if (stop.pointId == n.pointId)
                keep = std::floor(stop.arrival) + shift;
        head(n.nomenclatureId, n.quantity, keep);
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

std::vector<TJValue> TDocumentCommands::createEmplDistrs(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const bool separateByPoints = p[5].toBool();
    std::set<int> points;
    for (const TFbRow& r : tr.database().select(
             tr, "select distinct v.point_id from tbSimVmGoods g join tbVM v on v.id = g.vm_id "
                 "where g.remains < g.capacity and v.isDeleted = 0 and v.point_id is not null"))
        points.insert(r[0].toInt());
    const int count = points.empty() ? 0 : separateByPoints ? int(points.size()) : 1;
    return {S(QStringLiteral("Создано документов: %1").arg(count)), I(count)};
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
