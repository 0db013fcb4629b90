#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

namespace zx {

class TFmInterface;

// Picks one record of a list for a parameter: the chosen id and name, true
// when one was chosen. The start dialog and its list editor share it, and
// tests answer it.
using TStepChooser = std::function<bool(TFmInterface* fi, QWidget* parent, const QString& caption,
                                        const QString& filter, const QString& nameField, int& id, QString& name)>;
TStepChooser& StepChooser();

// The records of a "sqllist" parameter: names shown, ids kept beside them.
class TfmStepParamDialogSqlList : public QDialog {
    Q_OBJECT
public:
    TfmStepParamDialogSqlList(const QString& caption, const QString& description, const QStringList& ids,
                              const QStringList& names, TFmInterface* fi, const QString& filter,
                              const QString& nameField, QWidget* parent = nullptr);

    void addClick();
    void deleteClick();
    void deleteAllClick();
    void moveClick(int step);
    // OK, or Yes to "Сохранить изменения?" when edits would be lost.
    bool changed() const { return m_changed; }
    const QStringList& ids() const { return m_ids; }
    QStringList names() const;

    static std::function<int(TfmStepParamDialogSqlList&)>& execDialog();

    QLabel* lbDescr = nullptr;
    QListWidget* lbList = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btDeleteAll = nullptr;
    QPushButton* btUp = nullptr;
    QPushButton* btDown = nullptr;
    QPushButton* btOK = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void select(int row);

    QStringList m_ids;
    TFmInterface* m_fi;
    QString m_filter;
    QString m_nameField;
    bool m_edited = false;
    bool m_changed = false;
    bool m_answered = false;
};

} // namespace zx
