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

namespace {

constexpr int kItemsPerBlock = 10000;
// Folders take ids 1001..2000, items 10001 and on: clear of the demo rows.
constexpr int kFirstFolder = 1001;
constexpr int kTopFolders = 20;
constexpr int kFolders = 1000;
constexpr int kLargeFolder = kFirstFolder + kTopFolders;
constexpr int kItemBase = 10000;
// Units and VAT rates added beside the demo ones, from id 101.
constexpr int kUnits = 100;
constexpr int kRates = 20;

// Whether item n stands in the large folder: three in five.
bool inLargeFolder(int n)
{
    return n % 5 < 3;
}

void createGoods(TJClient& c, int items)
{
    execSql(c, QStringLiteral("execute block as declare n integer = 1; begin "
                              "while (n <= %1) do begin "
                              "insert into tbOKEI (id, name, fullName, code) "
                              "values (100 + :n, 'ед' || :n, 'Единица ' || :n, lpad(:n, 3, '0')); "
                              "n = n + 1; end "
                              "n = 1; while (n <= %2) do begin "
                              "insert into tbNDSRate (id, name, percent, cashRegisterCode) "
                              "values (100 + :n, 'Ставка ' || :n, :n, mod(:n, 6) + 1); "
                              "n = n + 1; end end")
                   .arg(kUnits)
                   .arg(kRates));
    // The top folders first: the lower ones refer to them.
    execSql(c, QStringLiteral("execute block as declare n integer = %1; begin "
                              "while (n < %1 + %3) do begin "
                              "insert into tbNomenclature (id, parent_id, isFolder, name) "
                              "values (:n, iif(:n < %1 + %2, null, %1 + mod(:n - %1, %2)), 1, 'Группа ' || :n); "
                              "n = n + 1; end end")
                   .arg(kFirstFolder)
                   .arg(kTopFolders)
                   .arg(kFolders));
    const int spread = kFolders - kTopFolders - 1;
    fillInBlocks(c, items, kItemsPerBlock, [&](int first, int last) {
        return QStringLiteral(
                   "execute block as declare n integer = %1; begin "
                   "while (n <= %2) do begin "
                   "insert into tbNomenclature (id, parent_id, isFolder, name, marking, fullName, "
                   "nomenclatureType_id, base_okei_id, base_weight, ndsRate_id) "
                   "values (%3 + :n, iif(mod(:n, 5) < 3, %4, %4 + 1 + mod(:n, %5)), 0, 'Товар ' || :n, "
                   "'A-' || lpad(:n, 6, '0'), 'Товар номер ' || :n || ', полное наименование', "
                   "1 + mod(:n, 3), 101 + mod(:n, %6), iif(mod(:n, 10) = 0, null, mod(:n, 1000) / 100.0), "
                   "101 + mod(:n, %7)); "
                   "n = n + 1; end end")
            .arg(first)
            .arg(last)
            .arg(kItemBase)
            .arg(kLargeFolder)
            .arg(spread)
            .arg(kUnits)
            .arg(kRates);
    });
}

// Waits for the end of the first paints of the tree's folders and of the
// grid's rows; each paint is part of what the user waits for.
class GoodsFirstPaint : public QObject {
public:
    explicit GoodsFirstPaint(TfmTable* form) : m_form(form) {}
    bool gridPainted = false;
    bool treePainted = false;
    bool done() const { return gridPainted && treePainted; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Paint || m_inside)
            return false;
        QAbstractItemView* pane = m_form->grid ? m_form->grid->pane(TGridPaneSide::Center) : nullptr;
        QAbstractItemView* tree = m_form->treeList;
        bool* flag = nullptr;
        if (!gridPainted && pane && watched == pane->viewport() && m_form->table.active()
            && !m_form->table.isEmpty() && pane->model() && pane->model()->rowCount() > 0)
            flag = &gridPainted;
        else if (!treePainted && tree && watched == tree->viewport() && m_form->tbTree.active()
                 && tree->model() && tree->model()->rowCount() > 0)
            flag = &treePainted;
        if (!flag)
            return false;
        m_inside = true;
        QCoreApplication::sendEvent(watched, event);
        m_inside = false;
        *flag = true;
        return true;
    }

private:
    TfmTable* m_form;
    bool m_inside = false;
};

double openGoods(TFmInterface& fi)
{
    QElapsedTimer timer;
    timer.start();
    auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
    if (!form)
        fail(QStringLiteral("the catalogue did not open"));
    GoodsFirstPaint watch(form);
    processEventsUntil(&watch, [&] { return watch.done(); },
                       QStringLiteral("the catalogue never painted its folders and rows"));
    const double seconds = timer.nsecsElapsed() / 1e9;
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return seconds;
}

} // namespace

int main(int argc, char* argv[])
{
    FormBenchApplication app(argc, argv, "zx_bench_goods");
    int items = 100000;
    const CommonOptions o = parseRunsAndRows(app.arguments(), "zx_bench_goods", items);
    int shown = 0;
    for (int n = 1; n <= items; ++n)
        shown += inLargeFolder(n) ? 1 : 0;
    if (shown == 0)
        fail(QStringLiteral("--rows leaves the large folder empty"));

    QTemporaryDir temp;
    try {
        Server process(o.server, temp.path(), o.sqlDir);
        TJClient client;
        prepare(client, process.port());
        createGoods(client, items);

        FormSetUp forms(client, temp.filePath(QStringLiteral("zx.xml")));
        QObject owner;
        TGoodsInterfaces goods(&owner, &client);
        TFmInterface& fi = *goods.fiNomenclature;
        // The folder the user left the catalogue in.
        fi.putValue(QStringLiteral("folder_id"), QString::number(kLargeFolder));

        // A first opening warms both sides and gives the statement the list sends.
        QString sql;
        {
            auto* form = qobject_cast<TfmTable*>(fi.open({}, QStringLiteral("0"), false));
            if (!form)
                fail(QStringLiteral("the catalogue did not open"));
            form->Timer->stop();
            form->timerTick();
            sql = form->table.sqlText();
            if (!form->treeShown() || form->currentFolderId().toString() != QString::number(kLargeFolder))
                fail(QStringLiteral("the catalogue did not open at its stored folder but at \"%1\"")
                         .arg(form->currentFolderId().toString()));
            if (form->tbTree.recordCount() < kFolders)
                fail(QStringLiteral("the tree holds %1 rows for %2 folders")
                         .arg(form->tbTree.recordCount())
                         .arg(kFolders));
            if (form->table.recordCount() != shown)
                fail(QStringLiteral("the catalogue shows %1 rows of %2").arg(form->table.recordCount()).arg(shown));
            form->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            timedFetch(client, sql, shown);
        }

        compareWithBareFetch(
            o.runs, "catalogue", [&] { return timedFetch(client, sql, shown); }, [&] { return openGoods(fi); },
            [&](int run, double l, double b) {
                std::printf("run %d, %d items in %d folders, %d shown: catalogue open to first paint %.3f s, "
                            "bare fetch %.3f s, ratio %.2f\n",
                            run, items, kFolders, shown, l, b, l / b);
            });
        client.disconnect();
    } catch (const Error& e) {
        fail(e.message());
    }
    return 0;
}
