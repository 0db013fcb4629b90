#include "bench/GoodsGenerator.h"

#include "bench/BenchKit.h"

#include <QString>

namespace zx::bench {

namespace {

constexpr int kItemsPerBlock = 10000;

} // namespace

int BenchGoods::largeFolderItems(int items)
{
    int n = 0;
    for (int i = 1; i <= items; ++i)
        n += inLargeFolder(i) ? 1 : 0;
    return n;
}

void BenchGoods::create(TJClient& c, int items)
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
                   .arg(units)
                   .arg(rates));
    // The top folders first: the lower ones refer to them.
    execSql(c, QStringLiteral("execute block as declare n integer = %1; begin "
                              "while (n < %1 + %3) do begin "
                              "insert into tbNomenclature (id, parent_id, isFolder, name) "
                              "values (:n, iif(:n < %1 + %2, null, %1 + mod(:n - %1, %2)), 1, 'Группа ' || :n); "
                              "n = n + 1; end end")
                   .arg(firstFolder)
                   .arg(topFolders)
                   .arg(folders));
    const int spread = folders - topFolders - 1;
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
            .arg(itemBase)
            .arg(largeFolder)
            .arg(spread)
            .arg(units)
            .arg(rates);
    });
}

} // namespace zx::bench
