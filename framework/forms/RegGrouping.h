#pragma once

#include "framework/forms/RegColumns.h"

#include <QStringList>

#include <array>
#include <vector>

namespace zx {

// The four groups of the grouping tree, in the tree's order.
enum TRegGroup : int { rgX = 0, rgY = 1, rgAdditional = 2, rgHidden = 3 };
constexpr int kRegGroupCount = 4;

// The arrangement of the register's fields over the horizontal and vertical
// grouping, the additional and the hidden fields, and the moves the user
// makes in the grouping tree. The horizontal grouping holds one field at
// most once a move is applied.
class TRegGrouping {
public:
    // Stored aliases first (per group, looked up ignoring case in the
    // horizontal, vertical, additional and other columns in that order,
    // unknown ones skipped), then every column not yet placed into its own
    // group; the horizontal group keeps its first field, the rest go to the
    // end of the vertical one.
    void place(const std::array<QStringList, kRegGroupCount>& stored, const TRegColumns& horz,
               const TRegColumns& vert, const TRegColumns& additional, const TRegColumns& other);

    const std::vector<TRegColumnPtr>& group(int g) const { return m_groups[size_t(g)]; }
    QStringList aliases(int g) const;
    // The group of the column, -1 when it is not placed.
    int groupOf(const TRegColumn* column) const;
    int indexOf(const TRegColumn* column) const;
    // Fills a column group from the arrangement.
    void fill(int g, TRegColumns& into) const;

    // ---- Moves; each returns whether anything moved.
    bool includeInX(const TRegColumn* column);
    bool moveUp(const TRegColumn* column);
    bool moveDown(const TRegColumn* column);
    bool hide(const TRegColumn* column);
    // Dropped on a group (before == null: its last field), before a field of
    // a group, or on empty space (group -1: the last hidden field).
    bool drop(const TRegColumn* column, int targetGroup, const TRegColumn* before);

    // After a move: a horizontal grouping of more than one field keeps the
    // field just moved (or its first) and sends the rest to the end of the
    // vertical grouping. False when the vertical grouping is empty.
    bool applyGrouping(const TRegColumn* moved);

private:
    TRegColumnPtr take(const TRegColumn* column);
    void insert(int g, int index, TRegColumnPtr column);

    std::array<std::vector<TRegColumnPtr>, kRegGroupCount> m_groups;
};

} // namespace zx
