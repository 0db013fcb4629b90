// Opening the goods catalogue (fiNomenclature, a folder tree over the list)
// as the user waits for it: from the open call of its entity interface until
// both the folder tree and the list have painted their rows, beside the bare
// fetch of the same SELECT the list sent, into a client table (TJTable) on the
// same connection in the same run. zx-server runs as its own process.
//
//   zx_bench_goods [--runs K] [--rows N] [--server PATH] [--sql DIR]
//
// The catalogue holds N goods items (100,000 unless given) in 1,000 folders:
// 20 at the top, 980 below them. Three items in five stand in one of the
// lower folders, the rest are spread over the other 979 (about 41 each). The
// list's stored folder is the large one, so that it opens there as a user
// who works in it comes back to it: the list's statement reads 60,000 rows
// with their three lookups (goods type, base unit, VAT rate) joined, and the
// tree panel loads all 1,000 folders first. The tree's load is part of the
// list's side only: the peer is the list's statement alone, so the ratio
// holds everything the form adds, the tree included. The units and rates are
// filled beside the demo rows, so that the joins find many rows to match.
//
// Each run measures both, in an order that flips every run, and prints the
// seconds of each and their ratio; the end gives the medians.

#include "bench/BenchKit.h"
#include "bench/FormBenchKit.h"
#include "bench/GoodsGenerator.h"

#include "reference/GoodsInterfaces.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderTree.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/GridView.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zx;
using namespace zx::bench;

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_goods");
    int items = 100000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_goods", items);
    const int shown = BenchGoods::largeFolderItems(items);
    if (shown == 0)
        fail(QStringLiteral("--rows leaves the large folder empty"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        BenchGoods::create(client, items);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        QObject owner;
        TGoodsInterfaces goods(&owner, &client);
        TFmInterface& fi = *goods.fiNomenclature;
        // The folder the user left the catalogue in.
        fi.putValue(QStringLiteral("folder_id"), QString::number(BenchGoods::largeFolder));

        // A first opening warms both sides and gives the statement the list sends.
        QString sql;
        {
            auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
            if (!form)
                fail(QStringLiteral("the catalogue did not open"));
            form->Timer->stop();
            form->timerTick();
            sql = form->table.sqlText();
            if (!form->treeShown() || form->currentFolderId().toString() != QString::number(BenchGoods::largeFolder))
                fail(QStringLiteral("the catalogue did not open at its stored folder but at \"%1\"")
                         .arg(form->currentFolderId().toString()));
            if (form->tbTree.recordCount() < BenchGoods::folders)
                fail(QStringLiteral("the tree holds %1 rows for %2 folders")
                         .arg(form->tbTree.recordCount())
                         .arg(BenchGoods::folders));
            if (form->table.recordCount() != shown)
                fail(QStringLiteral("the catalogue shows %1 rows of %2").arg(form->table.recordCount()).arg(shown));
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            timedFetch(client, sql, shown);
        }

        compareWithBareFetch(
            o.runs, "catalogue", [&] { return timedFetch(client, sql, shown); }, [&] { return openTreeListUntilPainted(fi, QStringLiteral("catalogue")); },
            [&](int run, double l, double b) {
                std::printf("run %d, %d items in %d folders, %d shown: catalogue open to first paint %.3f s, "
                            "bare fetch %.3f s, ratio %.2f\n",
                            run, items, BenchGoods::folders, shown, l, b, l / b);
            });
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
