#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>

namespace zx {

class BandedHeaderView;

// What a footer cell is about to be drawn with: the column's summary as the
// grid computed it, which a form's hook may replace.
struct TGridFooterDrawArgs {
    // in
    int column = -1;
    QString fieldName;
    uint8_t kind = 0; // 0: no summary; else the dataset's summary kinds (sum, min, max, count, average)
    bool hasValue = false;
    long double value = 0;
    // var
    QString text;
    QColor background; // invalid: the bar's own
    QColor textColor;  // invalid: the bar's own
    QFont font;
    Qt::Alignment alignment = Qt::AlignRight | Qt::AlignVCenter;
    bool done = false;
};

using TGridFooterDrawHook = std::function<void(TGridFooterDrawArgs& args)>;

// The row of summaries under one pane of a grid, one cell under each shown
// section of the pane's header, following its moves, sizes and scrolling.
class FooterBar : public QWidget {
    Q_OBJECT
public:
    using TArgsProvider = std::function<TGridFooterDrawArgs(int column)>;

    explicit FooterBar(QWidget* parent = nullptr);

    void setHeader(BandedHeaderView* header);
    void setArgsProvider(TArgsProvider provider) { m_provider = std::move(provider); update(); }

    // The cell under the section, in the bar's coordinates; empty when hidden.
    QRect cellRect(int column) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<BandedHeaderView> m_header;
    TArgsProvider m_provider;
};

} // namespace zx
