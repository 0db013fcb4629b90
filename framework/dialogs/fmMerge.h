#pragma once

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;

namespace zx {

class TButtonEdit;
class TFmInterface;
class TJTable;

// "Объединение элементов справочника": the user picks two elements of the
// card's reference table; OK leaves their ids for the caller, who starts the
// merge on the server.
class TfmMerge : public QDialog {
    Q_OBJECT
public:
    explicit TfmMerge(QWidget* parent = nullptr);

    // fi: the card's entity interface; table: the card's table, positioned
    // on its record; nameField: the field that names an element.
    void prepare(TFmInterface* fi, TJTable* table, const QString& nameField);

    // Button 0 (choose) and 1 (open the element) of the first or second edit.
    void editButtonClick(int which, int button);
    // Raises the refusal and stays open; closes with OK otherwise.
    void btOkClick();

    qint64 firstId() const { return m_firstId; }
    qint64 secondId() const { return m_secondId; }
    QString firstName() const;
    QString secondName() const;
    void setElement(int which, qint64 id, const QString& name);

    // The list interface to choose from: the first of the program whose Card
    // is the card's interface.
    TFmInterface* chooserInterface() const;

    // Seams: the chooser and the card opening; the program's by default.
    std::function<bool(TFmInterface* list, const QString& tableName, const QString& where, const QString& caption,
                       int& id, QString& name)>
        Choose;
    std::function<void(qint64 id)> OpenElement;

    QLabel* lbHint = nullptr;
    TButtonEdit* edFirst = nullptr;
    TButtonEdit* edSecond = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TFmInterface* m_fi = nullptr;
    TJTable* m_table = nullptr;
    QString m_nameField;
    qint64 m_firstId = 0;
    qint64 m_secondId = 0;
    bool m_shown = false;
};

} // namespace zx
