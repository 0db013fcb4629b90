#pragma once

#include <QIcon>
#include <QList>
#include <QWidget>

class QLineEdit;
class QToolButton;

namespace zx {

// A line edit with glyph buttons at its right edge: the in-place editor of the
// button, chooser and extended-lookup kinds.
class TButtonEdit : public QWidget {
    Q_OBJECT
public:
    explicit TButtonEdit(QWidget* parent = nullptr);

    QLineEdit* lineEdit() const { return m_edit; }
    // A button with a glyph, or "…" without one; returns its number.
    int addButton(const QIcon& glyph = QIcon());
    int buttonCount() const { return int(m_buttons.size()); }
    QToolButton* button(int n) const { return m_buttons.value(n); }
    // Presses a button as a click would (for keys and tests).
    void clickButton(int n);

    // The text cannot be typed, only chosen: the edit shows no cursor.
    void setTextReadOnly(bool on);

    // The width each button takes beside the text: a column that fits its
    // values leaves this much room per button, so that a value being edited
    // is not cut by the buttons.
    static int buttonWidth();

signals:
    void buttonClicked(int n);

private:
    QLineEdit* m_edit;
    QList<QToolButton*> m_buttons;
};

} // namespace zx
