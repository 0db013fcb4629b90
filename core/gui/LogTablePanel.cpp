/*
 * Builds a vertical strip of tool buttons that pages through a log table and switches its
 * automatic refresh. setTable registers the panel with a table as one of its pagers; clicks then
 * run through clicked to the table, while autoRefreshChanged and tableDestroyed bring news the
 * other way. The table is not owned, so the link must be cut from whichever side goes first.
 * m_shownAutoRefresh holds the state last drawn on the toggle and spares needless icon changes.
 */
#include "core/gui/LogTablePanel.h"

#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translator.h"

#include <QApplication>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// Indexed by TButton, so the order must match the enum; the texts are the source strings handed to
// the translator.
const char* const kHints[TLogTablePanel::ButtonCount] = {
    "Первая страница", "Предыдущая страница", "Автоматическое обновление", "Следующая страница",
    "Последняя страница"};

QString translated(const char* text)
{
    // The literals are UTF-8. Without a translator the source text itself is shown.
    const QString source = QString::fromUtf8(text);
    return globalTranslator ? globalTranslator->translate(source) : source;
}

QIcon pagerIcon(QStyle::StandardPixmap pixmap)
{
    return QApplication::style()->standardIcon(pixmap);
}

} // namespace

// Converts to RGB first, so a colour held in another model is shifted by its red, green and blue;
// alpha is kept. With delta 15, a channel of 250 gives 265 and is cut to 255.
QColor AdjustColor(const QColor& color, int delta)
{
    const QColor rgb = color.toRgb();
    auto clamp = [delta](int channel) { return std::clamp(channel + delta, 0, 255); };
    return QColor(clamp(rgb.red()), clamp(rgb.green()), clamp(rgb.blue()), rgb.alpha());
}

TLogTablePanel::TLogTablePanel(QWidget* parent) : QFrame(parent)
{
    setFrameShape(QFrame::NoFrame);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AdjustColor(palette.color(QPalette::Button), 15));
    setPalette(palette);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    const int offset = 2;
    layout->setContentsMargins(offset, offset, offset, offset);
    layout->setSpacing(0);
    const QStyle::StandardPixmap images[ButtonCount] = {QStyle::SP_MediaSkipBackward, QStyle::SP_MediaSeekBackward,
                                                        QStyle::SP_MediaPause, QStyle::SP_MediaSeekForward,
                                                        QStyle::SP_MediaSkipForward};
    for (int i = 0; i < ButtonCount; ++i) {
        auto* button = new QToolButton(this);
        button->setAutoRaise(true);
        button->setIcon(pagerIcon(images[i]));
        button->setObjectName(QStringLiteral("logPagerButton%1").arg(i + 1));
        // i is captured by value, since the loop variable is gone by the time a click arrives.
        connect(button, &QToolButton::clicked, this, [this, i] { clicked(TButton(i)); });
        layout->addWidget(button);
        m_buttons[i] = button;
    }
    QFont bold = m_buttons[AutoRefreshToggle]->font();
    bold.setBold(true);
    m_buttons[AutoRefreshToggle]->setFont(bold);
    QPalette togglePalette = m_buttons[AutoRefreshToggle]->palette();
    togglePalette.setColor(QPalette::ButtonText, QColor(64, 64, 64));
    m_buttons[AutoRefreshToggle]->setPalette(togglePalette);
    layout->addStretch();
    setFixedWidth(m_buttons[0]->sizeHint().width() + 2 * offset);
    updateToggleImage(true);
    applyHints();
}

TLogTablePanel::~TLogTablePanel()
{
    // Deregisters here so that the table does not keep a pointer to a dead panel.
    if (m_table)
        m_table->removePager(this);
}

void TLogTablePanel::setTable(TLogTable* table)
{
    if (table == m_table)
        return;
    // The old table must be released before m_table is overwritten, as no other pointer to it is
    // kept.
    if (m_table)
        m_table->removePager(this);
    m_table = table;
    if (m_table)
        m_table->addPager(this);
    updateToggleImage(false);
}

void TLogTablePanel::setShowButtonHints(bool on)
{
    m_showHints = on;
    applyHints();
}

void TLogTablePanel::applyHints()
{
    for (int i = 0; i < ButtonCount; ++i)
        m_buttons[i]->setToolTip(m_showHints ? translated(kHints[i]) : QString());
}

void TLogTablePanel::autoRefreshChanged()
{
    updateToggleImage(false);
}

void TLogTablePanel::tableDestroyed()
{
    // No removePager here: the table is going away, and clearing the pointer keeps clicks and the
    // destructor off it.
    m_table = nullptr;
}

void TLogTablePanel::updateToggleImage(bool force)
{
    // Without a table the last drawn state stands, so detaching leaves the image as it was.
    const bool on = m_table ? m_table->AutoRefresh() : m_shownAutoRefresh;
    if (!force && on == m_shownAutoRefresh)
        return;
    m_shownAutoRefresh = on;
    m_buttons[AutoRefreshToggle]->setIcon(pagerIcon(on ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay));
}

void TLogTablePanel::clicked(TButton which)
{
    if (!m_table)
        return;
    // A slot is no place for an exception: the failure is shown here.
    try {
        switch (which) {
        case FirstPage: m_table->refreshLog(kTimeoutSec); break;
        case PreviousPage: m_table->previousPage(kTimeoutSec); break;
        // The icon is not touched here; it follows through autoRefreshChanged.
        case AutoRefreshToggle: m_table->setAutoRefresh(!m_table->AutoRefresh()); break;
        case NextPage: m_table->nextPage(kTimeoutSec); break;
        case LastPage: m_table->lastPage(kTimeoutSec); break;
        case ButtonCount: break;
        }
    } catch (const Abort&) {
    } catch (const Error& e) {
        ShowWarning(e.message());
    }
}

} // namespace zx
