#pragma once

#include "logistics/crm/CrmReminders.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;

namespace zx {

// A reminder of one task at the bottom of the screen: its time, its name
// and client, and what the user does with it: open the task, mark it done,
// postpone it, or close the reminder.
class TfmCrmNotification : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 486;
    static constexpr int kHeight = 52;

    explicit TfmCrmNotification(const TCrmReminderDetail& detail);

    qint64 taskId() const { return m_detail.id; }
    const TCrmReminderDetail& detail() const { return m_detail; }

    // The icon: the task's card (modal while a modal window is open).
    void iconClick();
    // "Выполнено": the task done, its reminders off.
    void doneClick();
    // An item of "Отложить": the planned start (and a set end) moved to now
    // plus minutes.
    void postpone(int minutes);
    // "Закрыть" and Esc.
    void closeClick();

    QToolButton* btIcon = nullptr;
    QLabel* lbTime = nullptr;
    QLabel* lbName = nullptr;
    QPushButton* btPostpone = nullptr;
    QPushButton* btDone = nullptr;
    QPushButton* btClose = nullptr;
    QMenu* pmPostpone = nullptr;

    // The line under the labels, from the name's start to its end.
    int lineLeft() const { return 52; }
    int lineRight() const { return kWidth - 8; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    enum class TChange { Done, Postpone };
    void changeTask(TChange change, int minutes);
    void layoutTexts();

    TCrmReminderDetail m_detail;
};

// The open reminder popups, oldest first, on the interface thread: at most
// five, stacked upwards from the bottom centre of the work area, placed
// again every 100 ms and kept above a window activated meanwhile.
class TCrmPopups : public QObject {
    Q_OBJECT
public:
    static constexpr int kMaxPopups = 5;
    static TCrmPopups& instance();

    // The reminder of the task's detail shown: the application brought up,
    // a popup of the same task closed, the oldest given up beyond five, the
    // sound played and the new popup slid in. False, nothing shown, once the
    // main window has closed: the reminder waits for the next start.
    bool showPopup(const TCrmReminderDetail& detail);
    void closePopup(TfmCrmNotification* popup);
    void closeAll();
    // Every popup to its place.
    void placeAll();
    QList<TfmCrmNotification*> popups() const;

    // The sound "notification.wav" beside the program, played without
    // waiting; called only when the file is there. This build has no sound
    // player: by default nothing plays.
    std::function<void(const QString& path)> PlaySound;
    // The folder the sound file is looked for in (the program's by default).
    QString soundFolder;

private:
    explicit TCrmPopups(QObject* parent);
    void tick();
    void slideIn(TfmCrmNotification* popup, const QPoint& finalPos);

    QList<QPointer<TfmCrmNotification>> m_popups;
    QPointer<QWidget> m_lastActive;
    QTimer* m_timer = nullptr;
};

} // namespace zx
