#pragma once

#include <QColor>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRect>

#include <functional>

class QAction;
class QFontMetrics;
class QLabel;
class QMdiArea;
class QMenu;
class QToolButton;

namespace zx {

class TfmManager;

// A card tells the envelope's "ID=" command which record it shows.
class TFmRecordIdSource {
public:
    virtual ~TFmRecordIdSource() = default;
    virtual QString recordIdText() const = 0;
    // The table the record id belongs to.
    virtual QString recordTableName() const = 0;
};

// The document window around every non-modal framework form: no system
// frame, a caption bar of our own (icon menu, caption, minimise,
// maximise/restore, close), three-pixel borders to resize it, its own
// maximised state that fills the document area, and a minimised state that
// simply hides it (the window task bar brings it back).
class TfmEnvelop : public QMdiSubWindow {
    Q_OBJECT
public:
    enum Edge { EdgeNone = 0, EdgeLeft = 1, EdgeTop = 2, EdgeRight = 4, EdgeBottom = 8 };
    Q_DECLARE_FLAGS(Edges, Edge)
    enum class Border { Left, Top, Right, Bottom };

    static constexpr int kCaptionHeight = 22;
    static constexpr int kBorderWidth = 3;
    static constexpr int kButtonSize = 20;
    static constexpr int kCaptionLeft = 22;
    static constexpr int kMinimumWidth = 100;
    static constexpr int kMinimumHeight = 50;

    // The form the next envelope takes in; emptied by the envelope.
    static inline QPointer<QWidget> current_enveloped_fm;

    // Takes current_enveloped_fm in and joins area; raises
    // "current_enveloped_fm = nil (TfmEnvelop.FormCreate)." when there is no
    // pending form.
    TfmEnvelop(QMdiArea* area, TfmManager* manager);
    ~TfmEnvelop() override;

    // The envelope a form sits in; also while that form is closing.
    static TfmEnvelop* of(const QWidget* form);
    // Null once the form has closed.
    QWidget* wrappedForm() const { return m_form; }
    // The form has closed: the envelope no longer speaks for it.
    void releaseForm();
    bool isClosing() const { return m_closing; }

    // 0 normal, 1 minimised, 2 maximised.
    void setState(int state);
    int getState() const;
    void restore();
    void minimize();
    void maximize();
    bool isOwnMaximized() const { return m_maximized; }
    bool isOwnMinimized() const { return m_minimized; }
    // Back from minimised into the state it had before.
    void showFromMinimized();
    // A maximised envelope follows the document area's size.
    void fitMaximized();
    // The bounds outside the maximised state.
    QRect getNormalBounds() const;
    QRect normalBounds() const { return m_normalBounds; }
    QRect clientArea() const;

    // bounds no larger than area: a side longer than the area's takes the
    // area's whole span, one that fits stays where it is. Windows open so,
    // lest they hide their own edges and buttons.
    static QRect fitIntoArea(const QRect& bounds, const QRect& area);

    // The form's caption, cut to the caption bar.
    void updateCaption();
    QString shownCaption() const;
    QFont captionFont() const;
    // The caption as shown in width pixels: the last characters give way to
    // "..." until it fits or only one character is left before the dots.
    static QString cutCaption(const QString& caption, const QFontMetrics& metrics, int width);

    static QColor activeMain() { return QColor(91, 123, 178); }
    static QColor activeLight() { return QColor(151, 182, 236); }
    static QColor activeDark() { return QColor(25, 56, 110); }
    static QColor inactiveMain() { return QColor(165, 165, 165); }
    static QColor inactiveLight() { return QColor(223, 223, 223); }
    static QColor inactiveDark() { return QColor(97, 97, 97); }
    void setColors(const QColor& main, const QColor& light, const QColor& dark);
    QColor mainColor() const { return m_main; }
    QColor lightColor() const { return m_light; }
    QColor darkColor() const { return m_dark; }

    // Activation as the document area reports it.
    void FormActivate();
    void FormDeactivate();

    // ---- Resizing by the borders, as pure rules.
    // The edges a press at pos (within the border panel of size panel) moves.
    static Edges edgesAt(Border border, QPoint pos, QSize panel);
    static Qt::CursorShape cursorOf(Edges edges);
    // start changed by the mouse movement delta on the given edges, never
    // smaller than minimum (an edge that would pass it stops there).
    static QRect resized(const QRect& start, Edges edges, QPoint delta, QSize minimum);
    // The distance the caption bar moves the window by; null below the
    // thresholds (more than 3 px sideways or at least 4 px up or down).
    static QPoint dragStep(QPoint offset);

    QMenu* popupMenu() const { return m_popup; }
    QAction* mnRestore() const { return m_mnRestore; }
    QAction* mnMinimize() const { return m_mnMinimize; }
    QAction* mnMaximize() const { return m_mnMaximize; }
    QAction* mnClose() const { return m_mnClose; }
    QAction* mnCopy() const { return m_mnCopy; }
    QAction* mnID() const { return m_mnID; }
    // Enables and captions the menu's items as they are about to be shown.
    void popupMenuPopup();
    // The envelope as a picture on the clipboard.
    void copyToClipboard();

    QWidget* pnMain() const { return m_pnMain; }
    QWidget* pnCaption() const { return m_pnCaption; }
    QWidget* border(Border border) const { return m_borders[int(border)]; }
    QToolButton* btMinimize() const { return m_btMinimize; }
    QToolButton* btMaxRestore() const { return m_btMaxRestore; }
    QToolButton* btClose() const { return m_btClose; }
    bool isDragging() const { return m_dragging; }

    // Shows the record id window (caption, id, table name); until the dialog
    // exists "ID=" is shown greyed.
    static inline std::function<void(const QString&, const QString&, const QString&)> ShowRecordId;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void build();
    void layoutBody();
    void fitForm();
    void startDrag(QWidget* source, QPoint globalPos);
    void dragTo(QPoint globalPos);
    void onStateChanged(Qt::WindowStates oldState, Qt::WindowStates newState);

    QPointer<QWidget> m_form;
    QPointer<TfmManager> m_manager;
    QPointer<QMdiArea> m_area;
    // The window that was current when this one opened: it gets the focus
    // back when this one closes.
    QPointer<QMdiSubWindow> m_opener;
    QRect m_normalBounds;
    bool m_maximized = false;
    bool m_minimized = false;
    bool m_closing = false;
    bool m_fitting = false;

    // Mouse dragging: what was pressed and where, the bounds at the press.
    bool m_dragging = false;
    bool m_swallowPress = false;
    Edges m_dragEdges;
    QPoint m_pressGlobal;
    QRect m_pressBounds;

    QColor m_main, m_light, m_dark;
    QWidget* m_body = nullptr;
    QWidget* m_borders[4] = {};
    QWidget* m_pnMain = nullptr;
    QWidget* m_pnCaption = nullptr;
    QLabel* m_image = nullptr;
    QLabel* m_lbCaption = nullptr;
    QToolButton* m_btMinimize = nullptr;
    QToolButton* m_btMaxRestore = nullptr;
    QToolButton* m_btClose = nullptr;
    QMenu* m_popup = nullptr;
    QAction* m_mnRestore = nullptr;
    QAction* m_mnMinimize = nullptr;
    QAction* m_mnMaximize = nullptr;
    QAction* m_mnClose = nullptr;
    QAction* m_mnCopy = nullptr;
    QAction* m_mnID = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TfmEnvelop::Edges)

} // namespace zx
