#pragma once

#include "analysis/downtime/VmErrorIntervals.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace zx {

// The fields the pieces can be grouped by, in their fixed order.
struct TVmErrorField {
    const char* name;
    const char* caption;
    const char* keyColumn;
};
const std::vector<TVmErrorField>& VmErrorFields();
// Index in VmErrorFields, -1 for a name it does not hold (any letter case).
int VmErrorFieldIndex(const QString& name);

// A piece's text for a key column or a field's display value.
QString VmErrorKeyText(const TVmErrorRow& row, const QString& keyColumn);
QString VmErrorDisplayText(const TVmErrorRow& row, int field);

// "0 с", "1 мин 30 с", "-1 д 12 ч": a span in days as the tree shows it.
QString formatDuration(double days);

inline constexpr int kVmErrorTextColumns = 13;

struct TVmErrorResultRow {
    QString id;
    QString parent_id;
    int level = 0;
    double duration = 0;
    int is_new = 0;
    std::array<QString, kVmErrorTextColumns> f;
    double location = 0;
    std::optional<double> percent;
    // Detail rows: the machine the location is counted for.
    int vmId = 0;
};

// The result tree of the working table grouped by the Y fields (tree levels)
// and the additional fields (columns of the leaf rows).
class TVmErrorTree {
public:
    // Raises "Record not found (id = ...)." when a parent is missing.
    void build(const std::vector<TVmErrorRow>& working, const std::vector<TVmPlacementRow>& placements,
               const QStringList& yFields, const QStringList& additionalFields);

    // The time the machines of the row stood at points (days); vmId >= 1
    // counts that machine only.
    double locationDuration(const TVmErrorResultRow& row, int vmId) const;

    // Adds the pieces of a leaf group under it; false when the row is not a
    // leaf group or has its pieces already.
    bool addDetailRows(const QString& leafId);

    // The first tree column's caption and the additional columns' captions.
    QString treeCaption() const;
    QStringList additionalCaptions() const;

    std::vector<TVmErrorResultRow> rows;
    int totalCount = 0;
    double totalDowntime = 0;

    int yCount() const { return int(m_y.size()); }
    int indexOf(const QString& id) const { return m_index.value(id, -1); }

private:
    void indexPlacements();
    QString placementPath(const TVmPlacementRow& p, int depth, bool withAdditional) const;
    void rollUp();

    std::vector<int> m_y;          // field indexes
    std::vector<int> m_additional;
    const std::vector<TVmErrorRow>* m_working = nullptr;
    const std::vector<TVmPlacementRow>* m_placements = nullptr;
    QHash<QString, int> m_index;
    // Sums of the placement durations by the key path of each depth
    // (error keys left out); the last entry is the leaf path with the
    // additional keys.
    std::vector<QHash<QString, double>> m_locationByPath;
    QHash<int, std::vector<int>> m_placementsByVm;
};

} // namespace zx
