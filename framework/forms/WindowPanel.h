#pragma once

#include "framework/base/fmManager.h"

#include <QFrame>
#include <QIcon>
#include <QImage>
#include <QMenu>
#include <QPointer>

#include <vector>

class QAction;
class QFontMetrics;
class QLabel;
class QMenu;

namespace zx {

class TWindowPanel;

// One button of the task bar: the caption drawn into an image (bold on a
// checkered face for the active window) and the window's icon.
class TWindowButton : public QFrame {
    Q_OBJECT
public:
    TWindowButton(TWindowPanel* panel, QWidget* window);

    QWidget* window() const { return m_window; }
    QLabel* icon() const { return m_icon; }
    // What the last redraw wrote, and how.
    const QString& shownCaption() const { return m_shown; }
    bool isActiveCaption() const { return m_active; }
    const QImage& captionImage() const { return m_image; }
    void redraw(bool active);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TWindowPanel* m_panel;
    QPointer<QWidget> m_window;
    QLabel* m_icon;
    QImage m_image;
    QString m_shown;
    bool m_active = false;
};

// The bar along the main window's bottom edge with a button per open
// document window, and a check item per window in the window menu. The form
// manager's events drive it (Add, Delete, SetActiveForm, UpdateCaptions).
class TWindowPanel : public QFrame {
    Q_OBJECT
public:
    explicit TWindowPanel(QWidget* parent = nullptr);
    ~TWindowPanel() override;

    // The window menu the check items go into.
    void setMnWindow(QMenu* menu);
    QMenu* mnWindow() const { return m_mnWindow; }
    // The arranging and closing commands of the context menu.
    void setManager(TfmManager* manager) { m_manager = manager; }
    bool AutoHide = false;
    QIcon DefaultIcon;

    // Raise "fm is nil (TWindowPanel.Add).", "fm is already added
    // (TWindowPanel.Add)." and "fm is not in FForms (TWindowPanel.Delete).".
    void Add(QWidget* window);
    void Delete(QWidget* window);
    void SetActiveForm(QWidget* window);
    void UpdateCaptions();
    void arrange();

    // The text as it fits width: "..." replaces the end, and when even that
    // is too wide, characters go from the end until it fits or is empty.
    static QString FitTextToWidth(const QFontMetrics& metrics, int width, const QString& text);

    int count() const { return int(m_items.size()); }
    int indexOf(const QWidget* window) const;
    QWidget* window(int index) const { return m_items[size_t(index)].window; }
    TWindowButton* button(int index) const { return m_items[size_t(index)].button; }
    QAction* menuItem(int index) const { return m_items[size_t(index)].menuItem; }
    QWidget* activeForm() const { return m_activeForm; }
    int popupIndex() const { return m_popupIndex; }
    int buttonHeight() const { return m_buttonHeight; }
    int maxButtonWidth() const { return m_maxButtonWidth; }
    static constexpr int kCaptionLeft = 22;

    QMenu* popupMenu() const { return m_popup; }
    QAction* mnCascade() const { return m_mnCascade; }
    QAction* mnHorizontal() const { return m_mnHorizontal; }
    QAction* mnVertical() const { return m_mnVertical; }
    QAction* mnCloseAll() const { return m_mnCloseAll; }
    QAction* mnClosePrevious() const { return m_mnClosePrevious; }
    QAction* mnCloseNext() const { return m_mnCloseNext; }
    QAction* mnCloseWindow() const { return m_mnCloseWindow; }

    // What the buttons and menu items do.
    void buttonClick(int index);
    void buttonMouseDown(int index);
    void menuItemClick(int index);
    void popupMenuPopup();
    void closeWindowClick();
    void closeNextClick();
    void closePreviousClick();

    // Window states of a document window, enveloped or not.
    static bool isMinimizedWindow(const QWidget* window);
    static void minimizeWindow(QWidget* window);
    static void showWindow(QWidget* window);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Item {
        QPointer<QWidget> window;
        const QWidget* address = nullptr;
        TWindowButton* button = nullptr;
        QAction* menuItem = nullptr;
    };
    void updateGroup();
    QIcon iconOf(const QWidget* window) const;

    std::vector<Item> m_items;
    QPointer<QMenu> m_mnWindow;
    QAction* m_groupSeparator = nullptr;
    QPointer<TfmManager> m_manager;
    QPointer<QWidget> m_activeForm;
    int m_popupIndex = -1;
    int m_buttonHeight = 0;
    int m_maxButtonWidth = 0;

    QMenu* m_popup = nullptr;
    QAction* m_mnCascade = nullptr;
    QAction* m_mnHorizontal = nullptr;
    QAction* m_mnVertical = nullptr;
    QAction* m_mnCloseAll = nullptr;
    QAction* m_mnClosePrevious = nullptr;
    QAction* m_mnCloseNext = nullptr;
    QAction* m_mnCloseWindow = nullptr;
};

} // namespace zx
