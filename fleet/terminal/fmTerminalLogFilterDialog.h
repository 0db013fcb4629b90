#pragma once

#include <QDialog>

class QAbstractButton;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace zx {

// "Фильтрация событий": which groups of events a card's events page shows.
// The upper panel applies one group (or all) at a click; the lower one
// toggles groups and applies them with "Применить".
class TfmTerminalLogFilterDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmTerminalLogFilterDialog(QWidget* parent = nullptr);
    ~TfmTerminalLogFilterDialog() override;

    // The filter text of a mask (see terminalLogFilterRecord): empty for all
    // groups, "event_id = 0" for none.
    static QString getFilterText(int mask);
    // The page's "Фильтрация" button shows the mask: the caption for all
    // groups, else the chosen groups' icons with the caption as hint.
    static void showFilterButton(QAbstractButton* button, int mask);

    void setMask(int mask);
    int getMask() const;
    void setAllGroups(bool pressed);

    QFrame* pnQuickParent = nullptr;
    QLabel* pnQuickTop = nullptr;
    QPushButton* btClearFilter = nullptr;
    // The quick choices, one per group in bit order.
    QList<QToolButton*> quickButtons;
    QFrame* pnSpace = nullptr;
    QFrame* pnMainParent = nullptr;
    QLabel* pnMainTop = nullptr;
    QToolButton* Image1 = nullptr;
    QToolButton* Image2 = nullptr;
    QToolButton *btVmState = nullptr, *btPower = nullptr, *btConnection = nullptr, *btSale = nullptr,
                *btOperator = nullptr, *btOther = nullptr;
    QPushButton* btApply = nullptr;

    // The group buttons in bit order.
    QList<QToolButton*> groupButtons() const;

    // Closes with OK when a group is chosen; raises
    // "Выберите хотя бы один из типов событий." otherwise.
    void apply();
    void quickChoice(int group);
    void clearFilterClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zx
