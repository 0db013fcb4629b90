#pragma once

#include "core/data/JTable.h"
#include "framework/base/InternalForm.h"
#include "tasks/account/PersonalAccountRules.h"

#include <QString>

#include <functional>

#include <memory>
#include <vector>

class QChartView;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QWidget;

class QVBoxLayout;

namespace zx {

class GridLayoutModel;
class GridView;
class TDateInterval;
class TFmInterface;
class TAccountReports;
class TKernelAPI;
struct TGridCellDrawArgs;

// "Личный кабинет": the customer's account with the provider of the hosted
// service (request 1038 and the ones after it). The window keeps nothing of
// its own but its view settings; every figure is the billing's.
class TfmPersonalAccount : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmPersonalAccount";
    static void registerClass();

    explicit TfmPersonalAccount(QWidget* parent = nullptr);
    ~TfmPersonalAccount() override;

    void updateRights() override {}
    void recordChanged(const QString&, const QString&) override {}

    // The pages in the order of their tab buttons.
    enum Page { pgInvoices = 0, pgActs = 1, pgSms = 2, pgHistory = 3 };

    // What tests and the dialogs reach.
    TFmInterface* fmInterface = nullptr;
    TJTable tbInvoice;
    TJTable tbAct;
    TJTable tbCompensation;
    TJTable tbSMS;
    QLabel* lbCustomer = nullptr;
    QPushButton* btBalance = nullptr;
    QPushButton* btTopUp = nullptr;
    QPushButton* btSettings = nullptr;
    std::vector<QPushButton*> tabButtons;
    QStackedWidget* pages = nullptr;
    TDateInterval* diInvoice = nullptr;
    TDateInterval* diAct = nullptr;
    TDateInterval* diSms = nullptr;
    TDateInterval* diHistory = nullptr;
    GridView* grInvoice = nullptr;
    GridView* grAct = nullptr;
    GridView* grCompensation = nullptr;
    GridView* grSms = nullptr;
    QChartView* chart = nullptr;
    QWidget* pnCompensation = nullptr;

    // The first load (the window's timer): raises what the request raised.
    void firstLoad();
    bool firstLoadDone() const { return m_firstLoadDone; }
    void setActivePage(int page);
    int activePage() const;
    void refreshInvoices();
    void refreshActs();
    void refreshSms();
    void refreshHistory();
    void balanceClick();
    // The top-up: the amount dialog, the invoice, the question, the preview.
    void createInvoice();
    void openSettings();
    void openPayments();
    void printInvoice();
    void printAct();
    void exportInvoice();
    void exportAct();
    void exportSms();
    // The file the SMS export asks for; tests answer in place of the dialog.
    static std::function<QString()>& smsExportFile();

    // The last document received and the requisites of the last one that
    // had them: the requisites dialog edits those and saves the document.
    TAccountDocument& document() { return m_doc; }
    TAccountFields& requisites() { return m_regInfo; }
    void saveRequisites();
    void rebuildCustomerLine();

    // The cell colours of the invoices (tests ask them without pixels).
    void invoiceCellDraw(TGridCellDrawArgs& args);
    // The chart last drawn.
    const TBalanceChart& balanceChart() const { return m_chart; }
    // The invoice and the act over the current rows.
    TAccountReports& reports() { return *m_reports; }

    TKernelAPI& kernel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildHeader(QWidget* host);
    // A page's column: its bar of the period and the buttons of the commands
    // given ("bt" + key + "Refresh", "Print", "Export"), a changed period
    // loading the page again. The page is the layout's widget.
    QVBoxLayout* beginPage(const char* objectName, const char* key, TDateInterval*& period,
                           const std::function<void()>& refresh, const std::function<void()>& print,
                           const std::function<void()>& exportPage);
    QWidget* buildInvoicesPage();
    QWidget* buildActsPage();
    QWidget* buildSmsPage();
    QWidget* buildHistoryPage();
    void layoutHeaderButtons();
    void colourTabs();
    void request(bool flagA, int sections);
    void showBalance();
    void loadInvoices();
    void loadActs();
    void loadSms();
    void loadHistory();
    void storeSettings();
    bool actRowRequisitesComplete();
    TAccountFields currentRow(const TJTable& table) const;
    // The act's machines, micro-markets and phones by request 1042.
    void loadActDetails();

    std::unique_ptr<GridLayoutModel> m_invoiceLayout;
    std::unique_ptr<GridLayoutModel> m_actLayout;
    std::unique_ptr<GridLayoutModel> m_compensationLayout;
    std::unique_ptr<GridLayoutModel> m_smsLayout;
    std::unique_ptr<TKernelAPI> m_kernel;
    std::unique_ptr<TAccountReports> m_reports;
    QWidget* m_header = nullptr;
    QTimer* m_timer = nullptr;
    TAccountDocument m_doc;
    TAccountFields m_regInfo;
    TBalanceChart m_chart;
    bool m_modal = false;
    bool m_closed = false;
    bool m_quiet = true;
    bool m_loaded[4] = {false, false, false, false};
    bool m_firstLoadDone = false;
};

// The window's invoice and act tables, and their rows from the document's
// sections with the calculated fields; the cursor stays on the row it was
// on (by id), else goes to the first.
void DefineAccountInvoiceTable(TJTable& table);
void DefineAccountActTable(TJTable& table);
void LoadAccountInvoices(TJTable& table, const std::vector<TAccountFields>& rows);
void LoadAccountActs(TJTable& table, const std::vector<TAccountFields>& rows);

// The captions and footers of the layout given to its view.
void ApplyAccountColumns(GridView& grid, const GridLayoutModel& layout);
// Money with two decimals and dates as the account shows them.
void SetAccountDisplayFormats(TJTable& table);

// The widths of count buttons side by side over total: equal parts, the last
// one taking what the division leaves.
std::vector<int> SplitButtonWidths(int total, int count);

} // namespace zx
