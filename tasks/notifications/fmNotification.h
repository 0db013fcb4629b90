#pragma once

#include <QPointer>
#include <QSize>
#include <QString>
#include <QTimer>
#include <QWidget>

class QFont;
class QLabel;
class QToolButton;

namespace zx {

class TNotificationPopupHost;
struct TNotificationItem;

// The popup of a fired screen notification in the lower right corner of the
// screen's work area: the check's icon (its click opens what the check
// names), its text, the settings and close buttons. It fades in, plays
// "notification.wav" beside the program, and stays above windows other than
// the main window's until the user closes it; it never takes the focus, and
// stays clickable while a modal dialog is open.
class TfmNotification : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLabelLeft = 48;
    static constexpr int kLabelTop = 16;
    static constexpr int kIconSize = 36;
    static constexpr int kButtonSize = 16;
    static constexpr int kStartOpacity = 50;

    // The host hears that the popup exists until it closes.
    TfmNotification(const TNotificationItem& item, TNotificationPopupHost& host);
    ~TfmNotification() override;

    // Builds, sounds, places and shows the popup of the item; returns at
    // once. The popup deletes itself when closed.
    static TfmNotification* showPopup(const TNotificationItem& item, TNotificationPopupHost& host);

    // The label's width and height and the popup's size for the text in the
    // font on a screen that wide: the label at most a fifth of the screen
    // wide, word-wrapped to the height it needs.
    struct TLayout {
        int labelWidth = 0;
        int labelHeight = 0;
        QSize size;
    };
    static TLayout layoutFor(const QString& text, const QFont& font, int screenWidth);

    // The popup's pictures by the checks' image index.
    static QIcon image(int index);

    void iconClick();
    void settingsClick();
    // Where the popup stands: the work area's bottom right corner; raised
    // again when another window than the main window's came to the front.
    void place();
    // Follows the uppermost modal window, so that its buttons answer while a
    // dialog is open; a dialog closed, the popup is on its own again.
    void followModal();
    // One step of the fading in; false once opaque.
    bool fadeStep();
    int opacityStep() const { return m_opacity; }
    // How often it came above another window.
    int raisedCount() const { return m_raised; }

    QLabel* lbText = nullptr;
    QToolButton* btIcon = nullptr;
    QToolButton* btSettings = nullptr;
    QToolButton* btClose = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void playSound();

    TNotificationPopupHost& m_host;
    QTimer m_position;
    QTimer m_fade;
    int m_opacity = kStartOpacity;
    int m_raised = 0;
    QPointer<QWidget> m_lastActive;
    bool m_closed = false;
};

} // namespace zx
