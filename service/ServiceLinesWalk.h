#pragma once

#include "core/wire/JValue.h"

#include <QString>

namespace zx {

class TDataSet;

// A walk over the lines of a card's page: the line being edited is posted
// first, the grid stops redrawing and, unless asked otherwise, the lines are
// walked in their stored order. Whatever way the walk ends, an edited line is
// posted (or given up when it cannot be), the order and the current line
// come back (the first one when the current line is gone) and the grid draws
// again. A null or closed table is left alone.
class TServiceLinesWalk {
public:
    explicit TServiceLinesWalk(TDataSet* lines, bool storedOrder = true);
    ~TServiceLinesWalk();
    TServiceLinesWalk(const TServiceLinesWalk&) = delete;
    TServiceLinesWalk& operator=(const TServiceLinesWalk&) = delete;

private:
    TDataSet* m_t;
    bool m_storedOrder;
    TJValue m_id;
    QString m_sort;
};

} // namespace zx
