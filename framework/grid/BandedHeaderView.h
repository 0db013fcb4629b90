#pragma once

#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QRect>
#include <QString>

#include <functional>
#include <vector>

class QStyleOptionHeader;

namespace zx {

// One band as a header shows it: a caption over consecutive sections.
struct THeaderBand {
    QString caption;
    // The band's number in the grid's layout.
    int layoutBand = -1;
    // Logical sections (model columns) under the band, in visual order.
    std::vector<int> sections;
};

// What a column's caption is about to be drawn with; a form's header rule
// changes the var part. Tests assert on these arguments instead of on pixels.
struct TGridHeaderDrawArgs {
    // in
    int column = -1;  // logical section
    QRect rect;       // the section below the band row
    QString text;
    // var
    QColor background; // invalid: the style's own
    QColor foreground; // the caption's colour; invalid: the style's own
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
};

using TGridHeaderDrawHook = std::function<void(TGridHeaderDrawArgs& args)>;

// What lies under a point of a banded header.
struct THeaderHit {
    enum Kind { Nowhere, Band, Column };
    Kind kind = Nowhere;
    int band = -1;   // layout band, also for a column
    int column = -1; // logical section
};

// A horizontal header with a row of bands above its sections. Band captions
// span the sections under them; the band row takes no part in moving or
// resizing sections, so a press there is a band's own.
//
// A section dragged upwards out of the header leaves it as a drag of a grid
// column (kColumnMimeType), which a group panel takes; such a drag dropped on
// the header asks to have its column back (ungroup).
class BandedHeaderView : public QHeaderView {
    Q_OBJECT
public:
    static const QString kColumnMimeType;

    explicit BandedHeaderView(QWidget* parent = nullptr);

    void setBands(std::vector<THeaderBand> bands);
    const std::vector<THeaderBand>& bands() const { return m_bands; }
    void setBandRowVisible(bool on);
    bool bandRowVisible() const { return m_bandRowVisible; }
    // The lines of caption every section has room for (1 at first): a grid
    // whose captions break into two lines asks for two.
    void setSectionLineCount(int lines);
    int sectionLineCount() const { return m_sectionLines; }
    int bandRowHeight() const;
    int sectionRowHeight() const;

    // The token that marks column drags of one grid, so another grid's are refused.
    void setDragToken(const QString& token) { m_dragToken = token; }

    // The band's span in viewport coordinates; empty when none of its
    // sections is shown.
    QRect bandRect(int layoutBand) const;
    THeaderHit hitTest(const QPoint& pos) const;
    int bandAt(const QPoint& pos) const { return hitTest(pos).band; }

    QSize sizeHint() const override;

    // Marks a section's caption: underlined, and a filter sign at its right.
    struct TSectionMark {
        bool underlined = false;
        bool filtered = false;
    };
    void setSectionMarkProvider(std::function<TSectionMark(int logical)> provider)
    {
        m_markProvider = std::move(provider);
        viewport()->update();
    }
    TSectionMark sectionMark(int logical) const { return m_markProvider ? m_markProvider(logical) : TSectionMark{}; }

    // Sections that show no caption, as the view that owns the header rules.
    void setCaptionlessRule(std::function<bool(int logical)> rule) { m_captionless = std::move(rule); }
    // The caption a section shows: the model's, unless the section is captionless.
    QString sectionCaption(int logical) const;

    // A form's rule for drawing captions; sections it leaves untouched keep
    // the style's own look.
    void setHeaderDrawHook(TGridHeaderDrawHook hook)
    {
        m_headerHook = std::move(hook);
        viewport()->update();
    }
    // The arguments the section would be drawn with in rect.
    TGridHeaderDrawArgs headerDrawArgs(int logical, const QRect& rect = QRect()) const;

    // The width a section needs to show the caption whole, with room for a
    // sort sign beside it, so that sorting by the column later cuts nothing.
    int sectionWidthFor(const QString& caption) const;
    // The width a band needs to show the caption whole.
    int bandWidthFor(const QString& caption) const;
    // Whether the caption of a shown section, or of a band, is cut at the
    // width it has now.
    bool sectionCaptionCut(int logical) const;
    bool bandCaptionCut(int layoutBand) const;
    // A band's caption as drawn: elided at its end when the band is too
    // narrow for it.
    QString bandCaptionShown(int layoutBand) const;

    // The mime text of a column drag: token, source and logical section.
    static QString columnDragText(const QString& token, const QString& source, int column);
    // False when the text is no column drag of that token.
    static bool parseColumnDragText(const QString& text, const QString& token, QString* source, int* column);

signals:
    // A band pressed with a button; a band dragged onto another band of the header.
    void bandPressed(int layoutBand, Qt::MouseButton button);
    void bandMoveRequested(int fromLayoutBand, int toLayoutBand);
    // Any mouse button released over the header, after the header's own handling.
    void mouseReleased(const QPoint& pos, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // A column drag from elsewhere (the group panel) dropped on the header.
    void columnDropped(int column, const QString& source);

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // A filtered column's caption is written in blue.
    void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void startColumnDrag(int column);
    // The arguments before any rule.
    TGridHeaderDrawArgs plainHeaderDrawArgs(int logical, const QRect& rect) const;
    // The room the style leaves a caption in a section of the option's
    // width, less what it keeps clear before it elides.
    int captionRoom(const QStyleOptionHeader& option) const;

    std::vector<THeaderBand> m_bands;
    int rowHeightFor(int lines) const;

    bool m_bandRowVisible = false;
    int m_sectionLines = 1;
    QString m_dragToken;
    // The section a press landed on, while it may still leave as a drag.
    int m_pressedSection = -1;
    QPoint m_pressPos;
    int m_pressedBand = -1;
    std::function<TSectionMark(int)> m_markProvider;
    std::function<bool(int)> m_captionless;
    TGridHeaderDrawHook m_headerHook;
};

} // namespace zx
