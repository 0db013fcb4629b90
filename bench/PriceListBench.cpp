// Opening the price list (fiPriceList, the goods catalogue's folder tree over
// each item's prices of one price type at the start and at the end of a
// period) as the user waits for it: from the open call of its entity
// interface until both the folder tree and the list have painted their rows,
// beside the bare fetch of the same SELECT with the same parameters, into a
// client table (TJTable) on the same connection in the same run. zx-server
// runs as its own process.
//
//   zx_bench_pricelist [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// The catalogue is bench/goods' (N goods items, 100,000 unless given, in
// 1,000 folders; the list opens at the large folder of 60,000). Every item
// has a price of each of three price types, the demo's two and one more,
// dated up to 120 days back (3 N prices), so that within the current month
// some items show a price at both ends and some only at the end. The list
// opens with the first price type chosen, as a user who works with it left
// it; its statement groups that type's prices of the whole catalogue before
// it joins the folder's items.
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"
#include "bench/GoodsGenerator.h"

#include "stock/warehouse/PriceListInterfaces.h"

#include "framework/base/FmInterface.h"
#include "framework/forms/fmTable.h"

#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

using namespace zx;
using namespace zx::bench;

namespace {

constexpr int kPricesPerBlock = 10000;
// The third price type, beside the demo's 1 and 2.
constexpr int kThirdPriceType = 101;

void createPrices(TJClient& c, int items)
{
    execSql(c, QStringLiteral("insert into tbPriceType (id, name, currency_id, ndsIncluded) "
                              "values (%1, 'Мелкооптовая', 1, 1)")
                   .arg(kThirdPriceType));
    // Each block writes the three prices of its items; ids clear of the demo's.
    fillInBlocks(c, items, kPricesPerBlock, [&](int first, int last) {
        return QStringLiteral(
                   "execute block as declare n integer = %1; declare t integer; begin "
                   "while (n <= %2) do begin "
                   "t = 0; while (t < 3) do begin "
                   "insert into tbNomenclaturePrice (id, nomenclature_id, priceType_id, okei_id, dt, currency_id, "
                   "price) values (1000000 + :n * 3 + :t, %3 + :n, decode(:t, 0, 1, 1, 2, %4), 101 + mod(:n, 100), "
                   "dateadd(-mod(:n * 7 + :t * 13, 120) day to current_date), 1, 10 + mod(:n, 500) + :t); "
                   "t = t + 1; end "
                   "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(BenchGoods::itemBase)
            .arg(kThirdPriceType);
    });
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_pricelist");
    int items = 100000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_pricelist", items);
    const int shown = BenchGoods::largeFolderItems(items);
    if (shown == 0)
        fail(QStringLiteral("--rows leaves the large folder empty"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        BenchGoods::create(client, items);
        createPrices(client, items);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        QObject owner;
        TPriceListInterfaces prices(&owner);
        TFmInterface& fi = *prices.fiPriceList;
        // Where the user left the list: the large folder, the retail prices
        // (the period keeps its default, the current month).
        fi.putValue(QStringLiteral("folder_id"), QString::number(BenchGoods::largeFolder));
        fi.putValue(QStringLiteral("filterPanel_1_id"), QStringLiteral("1"));
        fi.putValue(QStringLiteral("filterPanel_1_value"), QStringLiteral("Розничная"));

        // A first opening warms both sides and gives the statement the list
        // sends with its parameters.
        QString sql;
        std::vector<TQueryParam> params;
        int priced = 0;
        {
            auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
            if (!form)
                fail(QStringLiteral("the price list did not open"));
            form->Timer->stop();
            form->timerTick();
            sql = form->table.sqlText();
            params = form->table.queryParams();
            if (!form->treeShown() || form->currentFolderId().toString() != QString::number(BenchGoods::largeFolder))
                fail(QStringLiteral("the price list did not open at its stored folder but at \"%1\"")
                         .arg(form->currentFolderId().toString()));
            if (form->table.recordCount() != shown)
                fail(QStringLiteral("the price list shows %1 rows of %2").arg(form->table.recordCount()).arg(shown));
            for (form->table.first(); !form->table.eof(); form->table.next())
                priced += form->table.fieldByName(QStringLiteral("price2"))->isNull() ? 0 : 1;
            if (priced == 0)
                fail(QStringLiteral("the price list shows no price: the price type was not chosen"));
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            timedFetch(client, sql, shown, params);
        }

        compareWithBareFetch(
            o.runs, "price list", [&] { return timedFetch(client, sql, shown, params); },
            [&] { return openTreeListUntilPainted(fi, QStringLiteral("price list")); },
            [&](int run, double l, double b) {
                std::printf("run %d, %d items with %d prices, %d shown, %d priced at the end: price list open to "
                            "first paint %.3f s, bare fetch %.3f s, ratio %.2f\n",
                            run, items, items * 3, shown, priced, l, b, l / b);
            });
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
