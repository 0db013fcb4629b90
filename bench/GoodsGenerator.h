#pragma once

// The goods catalogue the goods benchmarks open: N goods items in 1,000
// folders (20 at the top, 980 below them), three items in five in one large
// lower folder and the rest spread over the other 979, with units and VAT
// rates beside the demo's so that the lists' joins find many rows to match.

namespace zx {
class TJClient;
} // namespace zx

namespace zx::bench {

struct BenchGoods {
    // Folders take ids 1001..2000, items 10001 and on: clear of the demo rows.
    static constexpr int firstFolder = 1001;
    static constexpr int topFolders = 20;
    static constexpr int folders = 1000;
    static constexpr int largeFolder = firstFolder + topFolders;
    static constexpr int itemBase = 10000;
    // Units and VAT rates added beside the demo ones, from id 101.
    static constexpr int units = 100;
    static constexpr int rates = 20;

    // Whether item n (1-based; its id is itemBase + n) stands in the large
    // folder: three in five.
    static bool inLargeFolder(int n) { return n % 5 < 3; }
    // How many of the first items stand in it.
    static int largeFolderItems(int items);
    // Writes the units, rates, folders and items.
    static void create(TJClient& c, int items);
};

} // namespace zx::bench
