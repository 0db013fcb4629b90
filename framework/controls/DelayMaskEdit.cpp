#include "framework/controls/DelayMaskEdit.h"

#include "core/gui/ErrorHandler.h"

#include <QTimer>

namespace zx {

TDelayMaskEdit::TDelayMaskEdit(QWidget* parent) : QLineEdit(parent)
{
    m_timer = new QTimer(this);
    m_timer->setInterval(50);
    connect(this, &QLineEdit::textChanged, this, [this] { textChangedNow(); });
    connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
}

TDelayMaskEdit::~TDelayMaskEdit()
{
    m_timer->stop();
}

void TDelayMaskEdit::setDelay(int ms)
{
    m_delay = ms < 50 || ms > 60000 ? 50 : ms;
}

void TDelayMaskEdit::textChangedNow()
{
    m_lastChange.start();
    m_timer->start();
}

void TDelayMaskEdit::tick()
{
    if (!m_lastChange.isValid() || m_lastChange.elapsed() < m_delay)
        return;
    m_timer->stop();
    if (OnDelayChange)
        Guarded([this] { OnDelayChange(this); });
}

} // namespace zx
