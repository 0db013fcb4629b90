#pragma once

#include <QDialog>
#include <QList>

class QTableWidget;

namespace zx {

// The denominations a coin changer or bill validator accepts: numbers with
// "." as decimal separator, ascending, joined by "; ", sixteen at most.
class TfmCoinAndBillValues : public QDialog {
    Q_OBJECT
public:
    explicit TfmCoinAndBillValues(QWidget* parent = nullptr);

    QTableWidget* grid = nullptr;

    // Given before showing, the result after OK.
    QString values;

    // The rows of values (done on showing); raises the conversion error of
    // an item that is no number.
    void showValues();
    // "Добавить": a new empty row, being edited.
    void btAddClick();
    // "Удалить": the current row.
    void btDeleteClick();
    // OK: raises for more than sixteen rows (the dialog stays open); else
    // writes values and closes with OK.
    void btOkClick();

    // The items of a stored text at ";" and blanks, each cleaned to a number
    // (the last "," or "." its decimal separator), in ascending order.
    static QList<double> parseValues(const QString& text);
    // Ascending, "." separated, joined by "; "; raises "Количество номиналов
    // не должно превышать 16." for more than sixteen.
    static QString formatValues(QList<double> numbers);

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool m_shown = false;
};

} // namespace zx
