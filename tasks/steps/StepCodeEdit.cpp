/*
 * Draws a plain-text editor with line numbers beside it. The gutter is a child widget lying in the
 * viewport's left margin, and its paint event goes back to the editor, which can reach the
 * protected block geometry. A changed block count resets the margin, update requests scroll or
 * repaint the gutter, and a resize places it again.
 */
#include "tasks/steps/StepCodeEdit.h"

#include "framework/controls/JavaHighlighter.h"

#include <QFont>
#include <QPaintEvent>
#include <QPainter>
#include <QTextBlock>

namespace zx {

namespace {

class TGutter : public QWidget {
public:
    explicit TGutter(TStepCodeEdit* editor) : QWidget(editor), m_editor(editor) {}
    QSize sizeHint() const override { return {m_editor->gutterWidth(), 0}; }

protected:
    void paintEvent(QPaintEvent* event) override { m_editor->paintGutter(event); }

private:
    TStepCodeEdit* m_editor;
};

} // namespace

TStepCodeEdit::TStepCodeEdit(QWidget* parent) : QPlainTextEdit(parent), m_gutter(new TGutter(this))
{
    QFont f(QStringLiteral("Courier New"), 9);
    f.setStyleHint(QFont::Monospace);
    setFont(f);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setFrameShape(QFrame::Box);
    new TJavaHighlighter(document());
    connect(this, &QPlainTextEdit::blockCountChanged, this, [this] { setViewportMargins(gutterWidth(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect& rect, int dy) {
        // A non-zero dy means the text scrolled by that many pixels; otherwise only the strip
        // level with rect needs repainting.
        if (dy)
            m_gutter->scroll(0, dy);
        else
            m_gutter->update(0, rect.y(), m_gutter->width(), rect.height());
    });
    // The new document has not yet signalled a block count, so the first margin is set here, after
    // the font whose digit width it measures.
    setViewportMargins(gutterWidth(), 0, 0, 0);
}

int TStepCodeEdit::gutterWidth() const
{
    int digits = 1;
    for (int n = std::max(1, blockCount()); n >= 10; n /= 10)
        ++digits;
    return 8 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digits, 2);
}

void TStepCodeEdit::resizeEvent(QResizeEvent* event)
{
    QPlainTextEdit::resizeEvent(event);
    const QRect r = contentsRect();
    m_gutter->setGeometry(QRect(r.left(), r.top(), gutterWidth(), r.height()));
}

void TStepCodeEdit::paintGutter(QPaintEvent* event)
{
    QPainter p(m_gutter);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock block = firstVisibleBlock();
    // contentOffset turns document coordinates into viewport ones, which the gutter shares because
    // both start at the top of the contents.
    int top = qRound(blockBoundingGeometry(block).translated(contentOffset()).top());
    while (block.isValid() && top <= event->rect().bottom()) {
        const int bottom = top + qRound(blockBoundingRect(block).height());
        if (block.isVisible() && bottom >= event->rect().top())
            p.drawText(0, top, m_gutter->width() - 4, fontMetrics().height(), Qt::AlignRight,
                       QString::number(block.blockNumber() + 1));
        block = block.next();
        top = bottom;
    }
}

} // namespace zx
