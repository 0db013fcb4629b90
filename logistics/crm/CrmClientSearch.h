#pragma once

#include "logistics/crm/CrmClientSearchData.h"

#include <QDialog>
#include <QString>
#include <QTimer>

class QLabel;
class QLineEdit;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;

namespace zx {

class TJClient;

// "Поиск контрагента и контактного лица": finds the client of a task by any
// part of a name, an e-mail or a phone number among the clients and contact
// persons the user may see, loaded once; the caller reads the choice after
// OK (all of it empty when the tree was empty).
class TfmCrmClientSearch : public QDialog {
    Q_OBJECT
public:
    explicit TfmCrmClientSearch(TJClient& client, QWidget* parent = nullptr);
    ~TfmCrmClientSearch() override;

    // Set before showing: the caller's present choice (0 for none) and the
    // text to search for.
    void setCurrent(qint64 clientId, qint64 contactPersonId);
    void setSearchText(const QString& text);

    qint64 resultClientId() const { return m_resultClientId; }
    QString resultClient() const { return m_resultClient; }
    qint64 resultContactPersonId() const { return m_resultContactPersonId; }
    QString resultContactPerson() const { return m_resultContactPerson; }

    // The two queries of the load, for the user's login and id.
    static QStringList loadQueries(const QString& login, int userId);

    // Both datasets read again in one batch, then the search.
    void refresh();
    // The search over the loaded rows, at once.
    void search();
    // OK: the results from the selected row, the dialog accepted.
    void acceptSelection();

    QLineEdit* searchEdit() const { return m_edit; }
    QTreeWidget* tree() const { return m_tree; }
    const TCrmClientSearchData& data() const { return m_data; }
    // The id ("c…" or "p…") of the selected row; empty when none is.
    QString selectedId() const;
    // How many times the data was read from the server.
    int loads() const { return m_loads; }
    QTimer& searchTimer() { return m_searchTimer; }

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void done(int result) override;

private:
    void load();
    void fillTree(const std::vector<TCrmSearchRow>& rows, const QString& keep);
    void selectRow(const QString& id);
    void searchOnEnter();
    void newClient();
    void editSelected();
    QTreeWidgetItem* findItem(const QString& id) const;

    TJClient& m_client;
    TCrmClientSearchData m_data;
    QLabel* m_hint = nullptr;
    QLineEdit* m_edit = nullptr;
    QTreeWidget* m_tree = nullptr;
    QToolBar* m_toolBar = nullptr;
    QTimer m_searchTimer;
    qint64 m_currentClientId = 0;
    qint64 m_currentContactPersonId = 0;
    bool m_firstLoadDone = false;
    bool m_registered = false;
    int m_loads = 0;
    qint64 m_resultClientId = 0;
    QString m_resultClient;
    qint64 m_resultContactPersonId = 0;
    QString m_resultContactPerson;
};

} // namespace zx
