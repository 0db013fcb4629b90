#pragma once

#include "core/services/StepFormats.h"
#include "tasks/steps/StepCardRows.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimeEdit;
class QToolButton;

namespace zx {

class TJClient;

// The editor of one parameter of a task card: its value in an editor of its
// type, or an expression the server works out at each start. It edits the
// card's row in place; OK hands the row back through Posted.
class TfmStepCardParam : public QDialog {
    Q_OBJECT
public:
    // Raises "Unknown field type ..." for a type it has no editor for, and
    // for a "modal" value that is not a whole number.
    TfmStepCardParam(TStepCardRow& row, const TStepParam& metadata, TJClient* client, QWidget* parent = nullptr);

    // Writes the editors into the row (only when something changed) and
    // posts it; the changed flag is cleared.
    void apply();
    bool changed() const { return m_changed; }
    // "Вставить": the tag replaces the selection of the one-line text or the
    // memo; other editors are left alone.
    void insertTag(const QString& text);
    // "Вычислить": the expression worked out by the server.
    void evaluateClick();
    // "modal": choose a record; open the chosen one's card.
    void chooseClick();
    void openClick();
    // "sqllist" buttons.
    void listAddClick();
    void listDeleteClick();
    void listDeleteAllClick();
    void listMoveClick(int step);
    // Ctrl+F of a script: the next match from the caret; false (and the
    // message "Строка не найдена.") when there is none.
    bool findInScript(const QString& text, bool forward, bool matchCase, bool wholeWord);

    const QStringList& listIds() const { return m_ids; }
    int modalId() const { return m_modalId; }
    bool onExpressionPage() const;
    void showExpressionPage(bool on);

    static std::function<int(TfmStepCardParam&)>& execDialog();

    // Set by the card: true while the server refuses evaluation here (several
    // customers without the extended mode).
    std::function<bool()> EvaluationRefused;
    // After the row was written.
    std::function<void()> Posted;

    QWidget* pnDescr = nullptr;
    QLabel* lbDescr = nullptr;
    QTabWidget* pageControl = nullptr;
    QToolButton* btInsert = nullptr;
    QPushButton* btEvaluate = nullptr;
    QPlainTextEdit* edExpression = nullptr;
    // The one editor of the row's type; the others stay null.
    QWidget* editor = nullptr;
    QLineEdit* edText = nullptr;
    QDoubleSpinBox* edNumber = nullptr;
    QDateTimeEdit* edDate = nullptr;
    QTimeEdit* edTime = nullptr;
    QCheckBox* edCheck = nullptr;
    QLineEdit* edModal = nullptr;
    QToolButton* btChoose = nullptr;
    QToolButton* btOpen = nullptr;
    QPlainTextEdit* edMemo = nullptr; // "memo" and "script"
    QComboBox* edCombo = nullptr;
    QListWidget* edList = nullptr;
    QPushButton* btListAdd = nullptr;
    QPushButton* btListDelete = nullptr;
    QPushButton* btListDeleteAll = nullptr;
    QPushButton* btListUp = nullptr;
    QPushButton* btListDown = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void makeEditor(QWidget* panel);
    void setChanged() { if (!m_loading) m_changed = true; }
    void selectListRow(int row);
    void findDialog();

    TStepCardRow& m_row;
    TStepParam m_meta;
    TJClient* m_client;
    QString m_type; // lower case
    int m_modalId = 0;
    QStringList m_ids;
    bool m_changed = false;
    bool m_loading = true;
    bool m_answered = false;
};

} // namespace zx
