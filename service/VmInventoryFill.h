#pragma once

#include "core/data/DataSet.h"
#include "core/wire/JValue.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <functional>
#include <vector>

namespace zx {

class TJTable;

// The fill of a machine stock correction, without its window: the register's
// rests by batch become lines with their booked quantity, and the stock of
// each cell is then spread over the batches of its latest loadings, newest
// first, as the lines' real quantity. The window runs the queries and calls
// these steps; everything here works on datasets already loaded, so the
// arithmetic is checked without a server.

// x to a millionth, a half going to the even neighbour.
double VmInventoryRoundTo6(double x);

// The statements of the fill. d: the document's date, c: the machine
// condition appended to "vm_id", t: the table id of the corrections,
// docId: the document's own id (its own movements are left out).
QString VmInventoryRestsSQL(const QDateTime& d, const QString& c, int t, int docId);
QString VmInventoryGramSQL(const QDateTime& d, const QString& c);
QString VmInventoryStockSQL(const QDateTime& d, const QString& c, int t, int docId);
QString VmInventoryPlacingSQL(const QDateTime& d, const QString& c);
// The register's receipts between a and b, newest first.
QString VmInventoryReceiptsSQL(const QString& k, const QDateTime& a, const QDateTime& b, int t, int docId);

// Where a machine stood at the document's date; all empty after a removal.
struct TVmInventoryPlacement {
    TJValue point_id, point, subdivision_id, subdivision, firm_id, firm;
};

// Stock that no receipt explains, left after both walks.
struct TVmInventoryUnexplained {
    QString vm;
    bool container = false;
    QString cell;
    double quantity = 0;
    bool gram = false;
};

class TVmInventoryFill {
public:
    TVmInventoryFill();

    // The lines being built; they reach the card only when the fill is
    // complete, so a cancelled or failed fill leaves the card as it was.
    TDataSet lines;

    // Called every 500 rows of the rests and every 50 of the stock with the
    // percentage done; the window processes its events there and raises when
    // the user cancelled.
    std::function<void(int percent)> OnProgress;
    // The older receipts of one machine: loads the statement into a dataset
    // it keeps and returns it. Called only when the statement changes.
    std::function<TDataSet&(const QString& sql)> LoadOlderReceipts;
    // The statement of the older receipts of a machine, from the window's
    // date, table and document.
    std::function<QString(int vmId)> OlderReceiptsSQL;

    // Step 2: a line per rest of the register; g: the gram-recipe containers
    // (vm_id, container_no).
    void loadRests(const TDataSet& rests, const TDataSet& gram);
    // The index the spreading finds lines by, over the lines as they stand.
    void buildIndex();
    // Step 6: the stock per cell spread over the receipts.
    void spread(const TDataSet& stock, const TDataSet& placing, const TDataSet& receipts90);

    // Takes from one receipt what the stock still lacks, onto the receipt's
    // batch line at the placement (appended when missing); returns the
    // amount taken, in the stock's measure (weight for gram recipes).
    double Allocate(const TDataSet& receipts, TBookmark receipt, const TDataSet& stock, TBookmark stockRow,
                    const TVmInventoryPlacement& placement, bool gram, double r);

    const std::vector<TVmInventoryUnexplained>& unexplained() const { return m_unexplained; }
    // One message for all of them; empty when there are none.
    QString unexplainedMessage() const;
    int olderQueries() const { return m_olderQueries; }

    // Replaces the card's lines with the built ones, in bulk.
    void writeTo(TJTable& target) const;

private:
    bool isGram(qint64 vmId, const QString& container) const;
    TVmInventoryPlacement placementOf(const TDataSet& placing, qint64 vmId) const;
    QString lineKey(TBookmark rec) const;
    double walk(const TDataSet& receipts, const std::vector<TBookmark>& rows, const TDataSet& stock,
                TBookmark stockRow, const TVmInventoryPlacement& placement, bool gram, double r, bool olderOnes);

    QHash<QString, TBookmark> m_index;
    QHash<QString, bool> m_gram;
    std::vector<TVmInventoryUnexplained> m_unexplained;
    QString m_olderSQL;
    int m_olderQueries = 0;
};

} // namespace zx
