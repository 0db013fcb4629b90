#pragma once

#include "core/services/LogTable.h"

#include <QColor>
#include <QFrame>

class QToolButton;

namespace zx {

// The colour with delta added to each of red, green and blue, clamped to
// 0..255; a negative delta darkens.
QColor AdjustColor(const QColor& color, int delta);

// The narrow vertical pager beside a log grid: first page, previous page,
// auto refresh on and off, next page, last page.
class TLogTablePanel : public QFrame, public TLogTablePager {
    Q_OBJECT
public:
    enum TButton { FirstPage, PreviousPage, AutoRefreshToggle, NextPage, LastPage, ButtonCount };
    static constexpr int kTimeoutSec = 30;

    explicit TLogTablePanel(QWidget* parent = nullptr);
    ~TLogTablePanel() override;

    TLogTable* Table() const { return m_table; }
    void setTable(TLogTable* table);
    bool ShowButtonHints() const { return m_showHints; }
    void setShowButtonHints(bool on);
    int RefreshPeriod() const { return m_refreshPeriod; }
    void setRefreshPeriod(int seconds) { m_refreshPeriod = std::max(1, seconds); }

    QToolButton* button(TButton which) const { return m_buttons[which]; }
    // The auto refresh state the toggle's image shows.
    bool shownAutoRefresh() const { return m_shownAutoRefresh; }

    // TLogTablePager
    void autoRefreshChanged() override;
    void tableDestroyed() override;

private:
    void clicked(TButton which);
    void updateToggleImage(bool force);
    void applyHints();

    TLogTable* m_table = nullptr;
    bool m_showHints = false;
    int m_refreshPeriod = 1;
    bool m_shownAutoRefresh = true;
    QToolButton* m_buttons[ButtonCount] = {};
};

} // namespace zx
