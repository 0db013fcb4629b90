/*
 * Keeps the register's columns in four ordered lists and moves them between the lists as the user
 * rearranges the tree. place deals each column out once; the moves then find a column by address,
 * take it out and insert it elsewhere, so it is never in two lists. A move can leave several
 * columns in the horizontal list. None of the moves calls applyGrouping, so the caller must do it
 * afterwards to bring that list back to one.
 */
#include "framework/forms/RegGrouping.h"

#include <QSet>

namespace zx {

void TRegGrouping::place(const std::array<QStringList, kRegGroupCount>& stored, const TRegColumns& horz,
                         const TRegColumns& vert, const TRegColumns& additional, const TRegColumns& other)
{
    for (auto& g : m_groups)
        g.clear();
    // Remembers columns by address, not by alias: an alias stored twice picks the next unplaced
    // column of that name, or is skipped when there is none.
    QSet<const TRegColumn*> placed;
    // The order must match the values of TRegGroup, because the second pass uses sources[g] as the
    // columns that belong to group g.
    const TRegColumns* sources[] = {&horz, &vert, &additional, &other};
    for (int g = 0; g < kRegGroupCount; ++g) {
        for (const QString& alias : stored[size_t(g)]) {
            TRegColumnPtr found;
            for (const TRegColumns* s : sources) {
                for (const auto& c : s->items())
                    if (!placed.contains(c.get()) && c->alias.compare(alias, Qt::CaseInsensitive) == 0) {
                        found = c;
                        break;
                    }
                if (found)
                    break;
            }
            if (!found)
                continue;
            placed.insert(found.get());
            m_groups[size_t(g)].push_back(found);
        }
    }
    for (int g = 0; g < kRegGroupCount; ++g)
        for (const auto& c : sources[g]->items())
            if (!placed.contains(c.get())) {
                placed.insert(c.get());
                m_groups[size_t(g)].push_back(c);
            }
    // Nothing was moved here, so the first horizontal column is the one that stays.
    applyGrouping(nullptr);
}

QStringList TRegGrouping::aliases(int g) const
{
    QStringList list;
    for (const auto& c : m_groups[size_t(g)])
        list << c->alias;
    return list;
}

int TRegGrouping::groupOf(const TRegColumn* column) const
{
    for (int g = 0; g < kRegGroupCount; ++g)
        for (const auto& c : m_groups[size_t(g)])
            if (c.get() == column)
                return g;
    return -1;
}

int TRegGrouping::indexOf(const TRegColumn* column) const
{
    for (const auto& g : m_groups)
        for (size_t i = 0; i < g.size(); ++i)
            if (g[i].get() == column)
                return int(i);
    return -1;
}

void TRegGrouping::fill(int g, TRegColumns& into) const
{
    into.clear();
    for (const auto& c : m_groups[size_t(g)])
        into.append(c);
}

TRegColumnPtr TRegGrouping::take(const TRegColumn* column)
{
    for (auto& g : m_groups)
        for (auto it = g.begin(); it != g.end(); ++it)
            if (it->get() == column) {
                // The pointer is copied before the erase, so the caller still receives the column.
                // The immediate return matters too: the erase invalidates the iterators of both
                // the loop and the list.
                TRegColumnPtr c = *it;
                g.erase(it);
                return c;
            }
    return nullptr;
}

void TRegGrouping::insert(int g, int index, TRegColumnPtr column)
{
    auto& list = m_groups[size_t(g)];
    // An index out of range, such as the -1 the moves pass, means the end of the list.
    if (index < 0 || index > int(list.size()))
        index = int(list.size());
    list.insert(list.begin() + index, std::move(column));
}

// The column goes behind the present horizontal one. applyGrouping(column) then keeps the newcomer
// and sends the former to the vertical group.
bool TRegGrouping::includeInX(const TRegColumn* column)
{
    const int g = groupOf(column);
    if (g < 0 || g == rgX)
        return false;
    insert(rgX, -1, take(column));
    return true;
}

bool TRegGrouping::moveUp(const TRegColumn* column)
{
    const int g = groupOf(column);
    if (g < 0 || g == rgX)
        return false;
    // The position must be read before take, after which indexOf would give -1. With vertical [A,
    // B], moving B up gives [B, A]; moving A up puts it at the end of the horizontal group.
    const int i = indexOf(column);
    TRegColumnPtr c = take(column);
    if (i > 0)
        insert(g, i - 1, c);
    else
        insert(g - 1, -1, c);
    return true;
}

bool TRegGrouping::moveDown(const TRegColumn* column)
{
    const int g = groupOf(column);
    if (g < 0)
        return false;
    const int i = indexOf(column);
    const int last = int(m_groups[size_t(g)].size()) - 1;
    if (g == rgHidden && i == last)
        return false;
    TRegColumnPtr c = take(column);
    // last was measured before the column was taken out. In [A, B, C], A has i = 0; the list is
    // then [B, C], and inserting at 1 gives [B, A, C].
    if (i == last)
        insert(g + 1, 0, c);
    else
        insert(g, i + 1, c);
    return true;
}

bool TRegGrouping::hide(const TRegColumn* column)
{
    const int g = groupOf(column);
    if (g < 0 || g == rgHidden)
        return false;
    insert(rgHidden, -1, take(column));
    return true;
}

bool TRegGrouping::drop(const TRegColumn* column, int targetGroup, const TRegColumn* before)
{
    if (groupOf(column) < 0 || column == before)
        return false;
    if (targetGroup < 0 || targetGroup >= kRegGroupCount) {
        targetGroup = rgHidden;
        before = nullptr;
    }
    if (before && groupOf(before) != targetGroup)
        before = nullptr;
    TRegColumnPtr c = take(column);
    // before is looked up after take, since removing a column ahead of it shifts its index. In [A,
    // B, C], dropping A before C finds C at 1 and gives [B, A, C].
    insert(targetGroup, before ? indexOf(before) : -1, c);
    return true;
}

bool TRegGrouping::applyGrouping(const TRegColumn* moved)
{
    auto& x = m_groups[rgX];
    if (x.size() > 1) {
        // A copy of the pointer, so the kept column outlives x.clear(). With [A, B] and B just
        // moved, B stays and A goes to the end of the vertical group.
        TRegColumnPtr keep;
        for (const auto& c : x)
            if (c.get() == moved)
                keep = c;
        if (!keep)
            keep = x.front();
        for (const auto& c : x)
            if (c != keep)
                m_groups[rgY].push_back(c);
        x.clear();
        x.push_back(keep);
    }
    return !m_groups[rgY].empty();
}

} // namespace zx
