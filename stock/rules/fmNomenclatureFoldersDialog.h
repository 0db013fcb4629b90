#pragma once

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTimer;

namespace zx {

class TJTransport;

enum class TNomenclatureFolderFilter { None, In, NotIn };

// The condition of a goods fill on fieldExpression for the folders, in their
// order: the goods under any of them (In) or under none (NotIn); empty for
// no filter or no folders.
QString nomenclatureFoldersCondition(TNomenclatureFolderFilter filter, const QString& fieldExpression,
                                     const QList<qint64>& folderIds);
// The folder ids of the stored setting "ids". The text comes from a file
// the user can edit and ends up in a statement: only whole positive numbers
// between the commas are kept, the rest is dropped.
QList<qint64> parseNomenclatureFolderIds(const QString& text);
// The statement that names the stored folders that still are folders; empty
// without ids.
QString nomenclatureFolderListSql(const QList<qint64>& folderIds);

// "Заполнение списка товаров": limits a goods fill to, or keeps it out of,
// the products of chosen catalogue folders. The last confirmed folders are
// remembered per user.
class TfmNomenclatureFoldersDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmNomenclatureFoldersDialog(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmNomenclatureFoldersDialog() override;

    // Shows the dialog modally; true on OK, with the condition on
    // fieldExpression (empty for "Отключить фильтрацию").
    bool execute(bool showWarning, const QString& fieldExpression, QString& condition);

    // Loads the stored folders into the list (the one-shot timer does it
    // when the dialog is shown).
    void loadFolders();
    void btInsertClick();
    void btEditClick();
    void btDeleteClick();
    // Raises the empty-list text; stores the ids and closes with OK.
    void btOkClick();

    TNomenclatureFolderFilter filter() const;
    // The condition of the last OK.
    QString condition() const { return m_condition; }
    QList<qint64> folderIds() const;
    // Appends a folder to the list and selects it.
    void addFolder(qint64 id, const QString& name);

    // The folder chooser: true when the user chose, id 0 or less for the
    // root. The catalogue's folder tree by default.
    std::function<bool(qint64& id, QString& name)> chooser;
    // The stored setting "ids"; per user through the form manager by
    // default (nothing is stored without one).
    std::function<QString()> readIds;
    std::function<void(const QString&)> writeIds;

    QRadioButton* edNoFilter = nullptr;
    QRadioButton* edIn = nullptr;
    QRadioButton* edNotIn = nullptr;
    QListWidget* edFolders = nullptr;
    QWidget* pnButtons = nullptr;
    QPushButton* btInsert = nullptr;
    QPushButton* btEdit = nullptr;
    QPushButton* btDelete = nullptr;
    QWidget* pnWarning = nullptr;
    QLabel* lbTop = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* timer = nullptr;

private:
    void updateEnabled();
    // Asks the chooser until it gives a folder or is cancelled; skip is the
    // row whose own folder may be chosen again.
    bool chooseFolder(int skipRow, qint64& id, QString& name);

    TJTransport* m_connection;
    QString m_fieldExpression;
    QString m_condition;
};

} // namespace zx
