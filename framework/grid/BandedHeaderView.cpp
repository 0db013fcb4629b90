/*
 * Draws a horizontal header in two rows, bands above sections, and turns mouse input into band
 * moves, section moves or column drags. bandRect works out a band's span from the current section
 * positions, and painting, hit testing and the caption checks rely on it. A press records either a
 * section or a band, and the move and release handlers read that record to decide what follows. A
 * dragged column travels as mime text carrying the grid's token, which is parsed on entering and
 * again on dropping.
 */
#include "framework/grid/BandedHeaderView.h"

#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyleOptionHeader>

#include <algorithm>
#include <climits>

namespace zx {

// A type of its own keeps drags of ordinary text from being taken for columns.
const QString BandedHeaderView::kColumnMimeType = QStringLiteral("application/x-zx-grid-column");

BandedHeaderView::BandedHeaderView(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    // A QHeaderView created by hand starts with moving and clicking switched off, so both are
    // turned on here.
    setSectionsMovable(true);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
    setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setAcceptDrops(true);
    // A scroll area receives its drag events through the viewport, so the viewport must accept
    // drops too.
    viewport()->setAcceptDrops(true);
}

void BandedHeaderView::setBands(std::vector<THeaderBand> bands)
{
    // A repaint is enough: the header's height depends on whether the band row is visible, not on
    // which bands it holds.
    m_bands = std::move(bands);
    viewport()->update();
}

void BandedHeaderView::setBandRowVisible(bool on)
{
    if (m_bandRowVisible == on)
        return;
    m_bandRowVisible = on;
    // sizeHint includes the band row, so the new size has to be announced as well as repainted.
    updateGeometry();
    viewport()->update();
}

void BandedHeaderView::setSectionLineCount(int lines)
{
    // Counts below one are raised to one: 0 and -3 both give a single line.
    lines = std::max(1, lines);
    if (lines == m_sectionLines)
        return;
    m_sectionLines = lines;
    updateGeometry();
    viewport()->update();
}

int BandedHeaderView::rowHeightFor(int lines) const
{
    // The same lines of caption whatever the captions are, so that the panes
    // of a grid get headers of one height and their rows stay level.
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    QString sample = QStringLiteral("Xy");
    for (int i = 1; i < lines; ++i)
        sample += QStringLiteral("\nXy");
    opt.text = sample;
    const QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &opt, QSize(), this);
    // Takes the larger of the style's size and the bare text height plus 6 pixels. For two lines
    // of a 16 pixel font the second is 38, which wins over a style that answers 30.
    return std::max(size.height(), fontMetrics().height() * lines + 6);
}

int BandedHeaderView::sectionRowHeight() const
{
    return rowHeightFor(m_sectionLines);
}

// Zero while the row is hidden. That switches off the band branches elsewhere, since no point
// inside the header has a y below 0.
int BandedHeaderView::bandRowHeight() const
{
    return m_bandRowVisible ? rowHeightFor(1) : 0;
}

QSize BandedHeaderView::sizeHint() const
{
    return QSize(QHeaderView::sizeHint().width(), sectionRowHeight() + bandRowHeight());
}

QRect BandedHeaderView::bandRect(int layoutBand) const
{
    for (const THeaderBand& band : m_bands) {
        if (band.layoutBand != layoutBand)
            continue;
        // The span runs from the leftmost to the rightmost shown section. Sections at x 40, 60
        // wide, and x 100, 80 wide, give left 40 and right 180, so a width of 140. If none is
        // shown the starting values stay, left exceeds right, and the result is empty.
        int left = INT_MAX, right = INT_MIN;
        for (int s : band.sections) {
            // A band list may name sections the model no longer has; those are skipped like hidden
            // ones.
            if (s < 0 || s >= count() || isSectionHidden(s))
                continue;
            const int x = sectionViewportPosition(s);
            left = std::min(left, x);
            right = std::max(right, x + sectionSize(s));
        }
        if (left >= right)
            return {};
        return QRect(left, 0, right - left, bandRowHeight());
    }
    return {};
}

THeaderHit BandedHeaderView::hitTest(const QPoint& pos) const
{
    THeaderHit hit;
    // Points outside the header hit nothing. A release after a drag can arrive with such a
    // position, because the mouse stays grabbed while a button is down.
    if (pos.y() < 0 || pos.y() >= height() || pos.x() < 0 || pos.x() >= width())
        return hit;
    if (pos.y() < bandRowHeight()) {
        for (const THeaderBand& band : m_bands) {
            const QRect r = bandRect(band.layoutBand);
            // QRect's right edge is inclusive: a band at 40 with width 140 covers 40 to 179, so a
            // neighbour starting at 180 doesn't overlap it.
            if (!r.isEmpty() && pos.x() >= r.left() && pos.x() <= r.right()) {
                hit.kind = THeaderHit::Band;
                hit.band = band.layoutBand;
                return hit;
            }
        }
        // A gap in the band row is Nowhere; it doesn't fall through to the column beneath.
        return hit;
    }
    const int logical = logicalIndexAt(pos.x());
    if (logical < 0)
        return hit;
    hit.kind = THeaderHit::Column;
    hit.column = logical;
    // The band stays -1 for a column that no band lists.
    for (const THeaderBand& band : m_bands)
        if (std::find(band.sections.begin(), band.sections.end(), logical) != band.sections.end())
            hit.band = band.layoutBand;
    return hit;
}

void BandedHeaderView::paintEvent(QPaintEvent* event)
{
    // The base class paints the sections first, each moved down by paintSection, and the bands
    // then go over the strip left at the top. The painter below is opened only after the base
    // class has finished with its own.
    QHeaderView::paintEvent(event);
    const int h = bandRowHeight();
    if (h <= 0)
        return;
    QPainter painter(viewport());
    QStyleOptionHeader empty;
    initStyleOption(&empty);
    empty.rect = QRect(0, 0, viewport()->width(), h);
    // Fills the whole strip first, so that places without a band still look like header.
    style()->drawControl(QStyle::CE_HeaderEmptyArea, &empty, &painter, this);
    for (const THeaderBand& band : m_bands) {
        const QRect r = bandRect(band.layoutBand);
        if (r.isEmpty())
            continue;
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = r;
        opt.section = 0;
        opt.text = bandCaptionShown(band.layoutBand);
        opt.textAlignment = Qt::AlignCenter;
        opt.position = QStyleOptionHeader::Middle;
        opt.orientation = Qt::Horizontal;
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
    }
}

QString BandedHeaderView::sectionCaption(int logical) const
{
    // An unset rule is an empty std::function, so it is tested before being called.
    if ((m_captionless && m_captionless(logical)) || !model())
        return {};
    return model()->headerData(logical, orientation(), Qt::DisplayRole).toString();
}

void BandedHeaderView::initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const
{
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    // Must follow the base call, which fills in the text.
    if (m_captionless && m_captionless(logicalIndex))
        option->text.clear();
    if (sectionMark(logicalIndex).filtered) {
        // Styles differ in the palette role they use for header text, so both get the colour.
        option->palette.setColor(QPalette::ButtonText, QColor(0, 0, 255));
        option->palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
    }
}

// Starts from the plain arguments and lets the hook change them. paintSection compares the two
// sets to learn whether the rule did anything.
TGridHeaderDrawArgs BandedHeaderView::headerDrawArgs(int logical, const QRect& rect) const
{
    TGridHeaderDrawArgs args = plainHeaderDrawArgs(logical, rect);
    if (m_headerHook)
        m_headerHook(args);
    return args;
}

TGridHeaderDrawArgs BandedHeaderView::plainHeaderDrawArgs(int logical, const QRect& rect) const
{
    TGridHeaderDrawArgs args;
    args.column = logical;
    args.rect = rect;
    args.text = sectionCaption(logical);
    args.font = font();
    // The underline belongs to the plain arguments, so the hook sees it and it doesn't count as a
    // change made by the rule.
    if (sectionMark(logical).underlined)
        args.font.setUnderline(true);
    if (model()) {
        // The model's alignment wins over the header's default. Without a model the struct's own
        // left, vertically centred value stays.
        const QVariant align = model()->headerData(logical, orientation(), Qt::TextAlignmentRole);
        if (align.isValid())
            args.alignment = Qt::Alignment(align.toInt());
        else
            args.alignment = defaultAlignment();
    }
    return args;
}

int BandedHeaderView::captionRoom(const QStyleOptionHeader& option) const
{
    // The style elides a caption a few pixels short of its label's edge.
    constexpr int kElideSlack = 4;
    // The result can be negative for a very narrow section; a caller that needs a width has to
    // clamp it.
    return style()->subElementRect(QStyle::SE_HeaderLabel, &option, this).width() - kElideSlack;
}

int BandedHeaderView::sectionWidthFor(const QString& caption) const
{
    if (caption.isEmpty())
        return 0;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.text = caption;
    // The sign is set even when the column isn't sorted, so that the style reserves its room.
    opt.sortIndicator = QStyleOptionHeader::SortDown;
    // The style's margins and sign, read off a section wide enough for anything.
    constexpr int kProbe = 1000;
    opt.rect = QRect(0, 0, kProbe, sectionRowHeight());
    // Whatever the probe loses to margins and sign is added to the caption's width. If the style
    // leaves a room of 966 out of 1000, a caption of 70 pixels needs 70 + 1000 - 966 = 104.
    return opt.fontMetrics.horizontalAdvance(caption) + kProbe - captionRoom(opt);
}

// Measured like a section but without a sort sign, and on the trimmed caption, which is the text
// that gets drawn. A blank caption needs no width and gives 0.
int BandedHeaderView::bandWidthFor(const QString& caption) const
{
    const QString text = caption.trimmed();
    if (text.isEmpty())
        return 0;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    opt.text = text;
    constexpr int kProbe = 1000;
    opt.rect = QRect(0, 0, kProbe, sectionRowHeight());
    return opt.fontMetrics.horizontalAdvance(text) + kProbe - captionRoom(opt);
}

bool BandedHeaderView::sectionCaptionCut(int logical) const
{
    if (logical < 0 || logical >= count() || isSectionHidden(logical) || !model())
        return false;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    // Brings in the sort sign the section has at present. So the room is the actual one, while
    // sectionWidthFor reserves the sign in any case.
    initStyleOptionForIndex(&opt, logical);
    opt.rect = QRect(0, 0, sectionSize(logical), sectionRowHeight());
    // A hook may replace the text, so the text it leaves is the one measured.
    const QString text = m_headerHook ? headerDrawArgs(logical, opt.rect).text : opt.text;
    return !text.isEmpty() && opt.fontMetrics.horizontalAdvance(text) > captionRoom(opt);
}

bool BandedHeaderView::bandCaptionCut(int layoutBand) const
{
    const QRect r = bandRect(layoutBand);
    if (r.isEmpty() || !m_bandRowVisible)
        return false;
    for (const THeaderBand& band : m_bands)
        if (band.layoutBand == layoutBand) {
            const QString text = band.caption.trimmed();
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = QRect(0, 0, r.width(), sectionRowHeight());
            return !text.isEmpty() && opt.fontMetrics.horizontalAdvance(text) > captionRoom(opt);
        }
    return false;
}

QString BandedHeaderView::bandCaptionShown(int layoutBand) const
{
    const QRect r = bandRect(layoutBand);
    for (const THeaderBand& band : m_bands)
        if (band.layoutBand == layoutBand) {
            const QString text = band.caption.trimmed();
            // Without a visible span there is no width to cut to, and the whole trimmed caption is
            // returned. This covers a hidden band row too, because bandRect then has no height.
            if (r.isEmpty() || text.isEmpty())
                return text;
            // The style centres a band's caption without eliding it, so a
            // narrow band showed the middle of its caption, both ends gone.
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = QRect(0, 0, r.width(), sectionRowHeight());
            return opt.fontMetrics.elidedText(text, Qt::ElideRight, std::max(0, captionRoom(opt)));
        }
    return {};
}

void BandedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The base class hands over the header's full height. With a header 40 high and a band row of
    // 18, the section keeps the lower 22.
    const QRect section = rect.adjusted(0, bandRowHeight(), 0, 0);
    const TSectionMark mark = sectionMark(logicalIndex);
    // A rule that leaves the section as it was keeps the style's own caption.
    TGridHeaderDrawArgs args;
    bool ruled = false;
    if (m_headerHook) {
        args = headerDrawArgs(logicalIndex, section);
        // The hook is judged by its effect: only a valid colour, or a font, alignment or text that
        // differs from the plain one, switches to the drawing below.
        const TGridHeaderDrawArgs plain = plainHeaderDrawArgs(logicalIndex, section);
        ruled = args.background.isValid() || args.foreground.isValid() || args.font != plain.font
                || args.alignment != plain.alignment || args.text != plain.text;
    }
    if (ruled) {
        // The style draws the frame and the sort sign; the rule's colours,
        // font and alignment replace its face and caption.
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        initStyleOptionForIndex(&opt, logicalIndex);
        opt.rect = section;
        // Emptied so that the style draws only frame and sign; the caption is written further
        // down, and would otherwise appear twice.
        opt.text.clear();
        painter->save();
        // The style's header puts back the clip it found; without one of our
        // own that is an empty clip, and nothing drawn after it would show.
        painter->setClipRect(section);
        style()->drawControl(QStyle::CE_Header, &opt, painter, this);
        // One pixel on each side is spared, so the fill doesn't cover the frame.
        const QRect inner = section.adjusted(1, 1, -1, -1);
        if (args.background.isValid())
            painter->fillRect(inner, args.background);
        painter->setFont(args.font);
        // The fallback colour comes from the section's option, so a filtered column stays blue
        // unless the rule sets a colour.
        painter->setPen(args.foreground.isValid() ? args.foreground : opt.palette.color(QPalette::ButtonText));
        const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
        painter->drawText(inner.adjusted(margin, 0, -margin, 0), int(args.alignment), args.text);
        painter->restore();
    } else if (!mark.underlined && !mark.filtered) {
        QHeaderView::paintSection(painter, section, logicalIndex);
        return;
    } else {
        // The painter is shared by the sections, so the underline must be undone before the next
        // one is drawn.
        painter->save();
        if (mark.underlined) {
            QFont font = painter->font();
            font.setUnderline(true);
            painter->setFont(font);
        }
        QHeaderView::paintSection(painter, section, logicalIndex);
        painter->restore();
    }
    // Drawn last, so it lies over the caption in the ruled and the unruled case alike.
    if (mark.filtered) {
        // A small funnel in the section's right corner.
        const int h = std::max(4, section.height() / 3);
        const QPoint top(section.right() - h - 3, section.top() + (section.height() - h) / 2);
        const QPolygon funnel({top, top + QPoint(h, 0), top + QPoint(h / 2, h)});
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(palette().color(QPalette::Highlight));
        painter->drawPolygon(funnel);
        painter->restore();
    }
}

void BandedHeaderView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    // Both records are cleared first, so nothing from an earlier press can steer this one.
    m_pressedSection = -1;
    m_pressedBand = -1;
    if (pos.y() < bandRowHeight()) {
        // The band row moves bands, never sections.
        m_pressedBand = hitTest(pos).band;
        if (m_pressedBand >= 0)
            emit bandPressed(m_pressedBand, event->button());
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        const int logical = logicalIndexAt(pos.x());
        // A press on a section's grip resizes it and may not become a drag.
        const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
        if (logical >= 0) {
            const int left = sectionViewportPosition(logical);
            const int right = left + sectionSize(logical);
            // With a grip of 4, a section from 100 to 200 can start a drag from x 105 to 195.
            if (pos.x() > left + grip && pos.x() < right - grip) {
                m_pressedSection = logical;
                m_pressPos = pos;
            }
        }
    }
    // The base class still gets the press, as resizing, moving and clicking sections remain its
    // work.
    QHeaderView::mousePressEvent(event);
}

void BandedHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    // The base class never saw this press, so it isn't shown the moves either.
    if (m_pressedBand >= 0) {
        event->accept();
        return;
    }
    const QPoint pos = event->position().toPoint();
    // Only leaving through the top counts, and by more than the drag distance: with 10 pixels, y
    // must be -11 or less. Sideways moves stay with the base class.
    if (m_pressedSection >= 0 && event->buttons().testFlag(Qt::LeftButton)
        && pos.y() < -QApplication::startDragDistance()) {
        const int column = m_pressedSection;
        // Forgotten before the drag starts, so that one press gives one drag.
        m_pressedSection = -1;
        {
            // End the header's own move where it began: no section moves
            // and the release is no click.
            const QSignalBlocker blocker(this);
            QMouseEvent back(QEvent::MouseMove, m_pressPos, mapToGlobal(m_pressPos), Qt::NoButton,
                             Qt::LeftButton, event->modifiers());
            QHeaderView::mouseMoveEvent(&back);
            QMouseEvent release(QEvent::MouseButtonRelease, m_pressPos, mapToGlobal(m_pressPos),
                                Qt::LeftButton, Qt::NoButton, event->modifiers());
            QHeaderView::mouseReleaseEvent(&release);
        }
        // Runs after the blocker's scope has ended, because the drag has an event loop of its own
        // and the header's signals must work during it.
        startColumnDrag(column);
        return;
    }
    QHeaderView::mouseMoveEvent(event);
}

void BandedHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_pressedBand >= 0) {
        const int from = m_pressedBand;
        // Cleared before the signals go out, so a slot that leads back here finds no band pressed.
        m_pressedBand = -1;
        const THeaderHit hit = hitTest(event->position().toPoint());
        // Releasing on the same band, on a column or outside the header asks for no move.
        if (hit.kind == THeaderHit::Band && hit.band != from)
            emit bandMoveRequested(from, hit.band);
        event->accept();
        emit mouseReleased(event->position().toPoint(), event->button(), event->modifiers());
        return;
    }
    m_pressedSection = -1;
    QHeaderView::mouseReleaseEvent(event);
    emit mouseReleased(event->position().toPoint(), event->button(), event->modifiers());
}

void BandedHeaderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Swallowed, so that the base class doesn't apply the double click to the section or grip at
    // that x.
    if (event->position().y() < bandRowHeight()) {
        event->accept();
        return;
    }
    QHeaderView::mouseDoubleClickEvent(event);
}

// For token abc and column 3 dragged from the header, the text is abc|header|3.
QString BandedHeaderView::columnDragText(const QString& token, const QString& source, int column)
{
    return token + QLatin1Char('|') + source + QLatin1Char('|') + QString::number(column);
}

bool BandedHeaderView::parseColumnDragText(const QString& text, const QString& token, QString* source, int* column)
{
    const QStringList parts = text.split(QLatin1Char('|'));
    // Exactly three parts are required, so a token or source that itself contains the separator is
    // refused.
    if (parts.size() != 3 || parts[0] != token)
        return false;
    bool ok = false;
    const int c = parts[2].toInt(&ok);
    if (!ok || c < 0)
        return false;
    // The outputs are written only once all parts have passed, and either pointer may be null.
    // With token abc, abc|panel|3 passes and abc|panel|-1 doesn't.
    if (source)
        *source = parts[1];
    if (column)
        *column = c;
    return true;
}

void BandedHeaderView::startColumnDrag(int column)
{
    auto* drag = new QDrag(this);
    auto* mime = new QMimeData;
    // The source name header lets the drop handlers recognise a column that is already here.
    mime->setData(kColumnMimeType, columnDragText(m_dragToken, QStringLiteral("header"), column).toUtf8());
    drag->setMimeData(mime);
    const QRect r(sectionViewportPosition(column), bandRowHeight(), sectionSize(column), sectionRowHeight());
    drag->setPixmap(viewport()->grab(r));
    // Keeps the picture under the cursor where it was gripped: a press at (130, 30) on a section
    // whose top left is (100, 18) gives (30, 12).
    drag->setHotSpot(m_pressPos - r.topLeft());
    drag->exec(Qt::MoveAction);
}

// Takes only columns of the same grid that come from somewhere other than the header.
void BandedHeaderView::dragEnterEvent(QDragEnterEvent* event)
{
    QString source;
    if (event->mimeData()->hasFormat(kColumnMimeType)
        && parseColumnDragText(QString::fromUtf8(event->mimeData()->data(kColumnMimeType)), m_dragToken, &source,
                               nullptr)
        && source != QLatin1String("header")) {
        event->acceptProposedAction();
        return;
    }
    event->ignore();
}

void BandedHeaderView::dragMoveEvent(QDragMoveEvent* event)
{
    // The type is enough here, as token and source were checked on entering and a refused drag
    // sends no moves.
    if (event->mimeData()->hasFormat(kColumnMimeType))
        event->acceptProposedAction();
    else
        event->ignore();
}

void BandedHeaderView::dropEvent(QDropEvent* event)
{
    QString source;
    int column = -1;
    // Parsed anew, since nothing was kept from the enter event and the column number is needed
    // now.
    if (!event->mimeData()->hasFormat(kColumnMimeType)
        || !parseColumnDragText(QString::fromUtf8(event->mimeData()->data(kColumnMimeType)), m_dragToken, &source,
                                &column)
        || source == QLatin1String("header")) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // The header changes no columns itself; acting on the request is left to whoever is connected.
    emit columnDropped(column, source);
}

} // namespace zx
