#pragma once

#include "core/data/JTable.h"
#include "framework/base/InternalForm.h"
#include "trade/money/BankStatement.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace zx {

class GridLayoutModel;
class GridView;
class TFmInterface;
class TFormRights;
class TJClient;

// "Загрузка выписки банка": a statement in the client-bank exchange text
// becomes posted incoming and outgoing payment orders, one result row per
// document section with its status. The whole text is checked before
// anything is made, so a malformed, cut or inconsistent statement leaves the
// database as it was; a second load finds the orders of the first and makes
// none twice, and an order that shares only the number and date of a payment
// is shown to the user, who decides.
class TfmBankClientLoading : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmBankClientLoading";
    static void registerClass();

    // Built from the form manager's pending open request.
    explicit TfmBankClientLoading(QWidget* parent = nullptr);
    ~TfmBankClientLoading() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // The status pictures: 0 made, 1 made before, 2 not made, 3 waiting for
    // the user: an order with the payment's number and date differs from it.
    enum TImg { imgCreated = 0, imgExisted = 1, imgNotCreated = 2, imgWaiting = 3 };

    // ---- The operations of the buttons.
    // A file read into the statement text; false when the user cancelled.
    bool openFile(const QString& path);
    void btOpenClick();
    void btPasteClick();
    // Checks the whole statement, then makes its documents (the load).
    void btRunClick();
    void btClientClick();
    void btEmployeeClick();
    // The waiting row's payment made an order of its own, the order it
    // resembles left as it is.
    void btCreateClick();
    // The order of the current row in its card; false when it has none.
    bool openCurrentDocument();
    void tableAfterScroll();

    // The statement as text; what the file or the clipboard gave.
    void setStatementText(const QString& text);

    // Seam: the file dialog's choice; the real dialog by default.
    std::function<QString()> ChooseFile;

    QTabWidget* pages = nullptr;
    QWidget* pgText = nullptr;
    QWidget* pgResult = nullptr;
    QPushButton* btOpen = nullptr;
    QPushButton* btPaste = nullptr;
    QPushButton* btRun = nullptr;
    QPlainTextEdit* edText = nullptr;
    QPushButton* btClient = nullptr;
    QPushButton* btEmployee = nullptr;
    QPushButton* btCreate = nullptr;
    QPushButton* btRun2 = nullptr;
    GridView* grid = nullptr;
    QLabel* lbFragment = nullptr;
    QPlainTextEdit* edFragment = nullptr;
    // One row per document section of the last load.
    TJTable table;
    QList<QIcon> pictures;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    struct TRefSets;
    struct TSection;

    void buildTable();
    void buildGrid();
    void loadStatement(const TBankStatement& statement);
    // A new row for the section; with force, the current row again, made
    // without the test for an order made before.
    void loadSection(TRefSets& sets, const TBankStatement& statement, const TStatementSection& section,
                     bool force = false);
    static TSection readSection(const TBankStatement& statement, const TStatementSection& section);
    // The orders with the section's firm, number, date and payer's account:
    // the one that agrees in amount and counterparty becomes the row's
    // (true); else one that differs is shown and the row waits (true); else
    // false, and the order is to be made.
    bool matchDocument(TRefSets& sets, const TBankStatement& statement, const TStatementSection& section,
                       const TSection& s);
    void finish(int status, const QString& text);
    void loadRefSets(TRefSets& sets);
    // The order of the id copied into the current row; false when there is
    // none.
    bool findDocument(bool incoming, qint64 id);
    qint64 findOrCreateClientAccount(const QString& account, qint64 clientId, const QString& bik,
                                     const QString& bankName, const QString& corrAccount);
    qint64 findOrCreateBank(const QString& bik, const QString& name, const QString& corrAccount);
    qint64 createDocument(TRefSets& sets, const TSection& s);
    void showFragment();

    QPointer<TFmInterface> m_fi;
    TJClient* m_client = nullptr;
    bool m_modal = false;
    std::unique_ptr<GridLayoutModel> m_layout;
    std::unique_ptr<TFormRights> m_rights;
    int m_counter = 1;
    // The rows of a load in progress do not each refresh the buttons and memo.
    bool m_loading = false;
    // The statement as it came, NULs and all; the memo shows it.
    QString m_statement;
};

} // namespace zx
