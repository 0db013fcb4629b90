#pragma once

#include <QDialog>
#include <QList>

class QLabel;
class QRadioButton;
class QSpinBox;

namespace zx {

// The initialisation string of a coin changer or bill validator: empty for
// automatic, else sixteen whole numbers 0-255 joined by ",".
class TfmPmCgBaInitString : public QDialog {
    Q_OBJECT
public:
    explicit TfmPmCgBaInitString(QWidget* parent = nullptr);

    QRadioButton* chbAuto = nullptr;
    QRadioButton* chbValue = nullptr;
    // ed1 ... ed16.
    QList<QSpinBox*> eds;
    // Shown when the string given holds more than sixteen items.
    QLabel* lbSurplus = nullptr;

    QString initString;
    // Puts initString into the controls; raises the conversion error of an
    // item that is no whole number.
    void showInitString();
    // The controls' string: empty for automatic, else always sixteen items.
    QString chosenInitString() const;

    // The items of a string at "," (and blanks); raises for an item that is
    // no whole number.
    static QList<int> parseInitString(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void enableEdits();
    bool m_shown = false;
};

} // namespace zx
