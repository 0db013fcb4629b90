#pragma once

#include <QElapsedTimer>
#include <QLineEdit>

#include <functional>

class QTimer;

namespace zx {

// An edit box that reports a change once the user has paused typing for
// Delay milliseconds, so that a filter is not re-applied on every key.
class TDelayMaskEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TDelayMaskEdit(QWidget* parent = nullptr);
    ~TDelayMaskEdit() override;

    int Delay() const { return m_delay; }
    // 50..60000; anything else is taken as 50.
    void setDelay(int ms);

    std::function<void(TDelayMaskEdit*)> OnDelayChange;

    QTimer* delayTimer() const { return m_timer; }

private:
    void textChangedNow();
    void tick();

    int m_delay = 500;
    QElapsedTimer m_lastChange;
    QTimer* m_timer = nullptr;
};

} // namespace zx
