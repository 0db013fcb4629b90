#include "appserver/simulator/documents/DocumentCommands.h"

#include "appserver/simulator/SimulatorRows.h"
#include "appserver/simulator/documents/AddressRegister.h"
#include "core/services/KernelKinds.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>
#include <cmath>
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

std::vector<TJValue> TDocumentCommands::fillEmplDistr(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const int pointId = p[1].toInt();
    const double arrival = p[2].toDouble();
    const bool allNomenclatures = p[4].toBool();
    const int percent = p[5].toInt();
    const bool withNames = p[6].toBool();
    const bool keepingTime = p[7].toBool();
    const int shift = p[8].toInt();
    if (percent < 0)
        refuse(QStringLiteral("Неверный процент: %1").arg(percent));

    const std::vector<TFbRow> rows = tr.database().select(
        tr,
        "select g.nomenclature_id, g.nomenclature, g.okei_id, g.okei, g.capacity - g.remains, g.remains, v.id, "
        "v.name, v.point_id, p.name from tbSimVmGoods g join tbVM v on v.id = g.vm_id "
        "join tbPoint p on p.id = v.point_id where v.point_id = ? and v.isDeleted = 0 order by g.nomenclature_id, v.id",
        {I(pointId)});
    if (rows.empty())
        return {I(0), I(0), S(QStringLiteral("На точке %1 нет автоматов с товаром.").arg(pointId))};

    const double keepUntil = keepingTime ? arrival + shift : 0;
    std::vector<TJValue> goods;
    std::vector<TJValue> vms;
    int lastNomenclature = -1;
    size_t goodsQuantityAt = 0;
    for (const TFbRow& r : rows) {
        const double need = std::ceil(std::max(0.0, r[4].toDouble()) * (100 + percent) / 100);
        if (need <= 0 && !allNomenclatures)
            continue;
        auto head = [&](std::vector<TJValue>& out) {
            out.push_back(I(kEmplDistrRowMark));
            out.push_back(I(r[0].toInt()));
            if (withNames)
                out.push_back(S(r[1].toString()));
            out.push_back(D(need));
            out.push_back(I(r[2].toInt()));
            if (withNames)
                out.push_back(S(r[3].toString()));
            out.push_back(T(keepUntil));
        };
        if (r[0].toInt() != lastNomenclature) {
            lastNomenclature = r[0].toInt();
            head(goods);
            goodsQuantityAt = goods.size() - (withNames ? 4 : 3);
        } else {
            goods[goodsQuantityAt] = D(goods[goodsQuantityAt].toDouble() + need);
        }
        head(vms);
        vms.push_back(I(r[6].toInt()));
        if (withNames)
            vms.push_back(S(r[7].toString()));
        vms.push_back(I(r[8].toInt()));
        if (withNames)
            vms.push_back(S(r[9].toString()));
        // Goods past their keeping time come out when they are tracked.
        vms.push_back(D(keepingTime ? r[5].toDouble() : 0));
    }
    std::vector<TJValue> out = std::move(goods);
    out.push_back(I(0));
    out.insert(out.end(), vms.begin(), vms.end());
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
