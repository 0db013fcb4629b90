#pragma once

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "framework/base/InternalForm.h"
#include "framework/base/RecordCardCore.h"
#include "tasks/exchange/ExchangeConverterRules.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <vector>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class QTableWidget;
class QToolButton;

namespace zx {

class TConverterDataModel;
class TConverterFieldGrid;

// A converter of an exchange plan: outside data (the rows of an SQL query
// over ODBC, or a table pasted from a spreadsheet) written as one message of
// the plan into its incoming folder, as if the other node had sent it. The
// record keeps the connection, the query, the element's name and the list of
// exported fields; the data and the message number live while the form is
// open.
class TfmExchangePlanConverter : public TInternalForm {
    Q_OBJECT
public:
    static constexpr const char* kFormClass = "TfmExchangePlanConverter";
    static void registerClass();

    explicit TfmExchangePlanConverter(QWidget* parent = nullptr);
    ~TfmExchangePlanConverter() override;

    void updateRights() override;
    void recordChanged(const QString&, const QString&) override {}

    // Reads the record and its field list.
    void refreshCard();
    // The list into the record, then the record to the server; reload reads
    // it again.
    void apply(bool reload);
    void notifyLists();

    // "SQL-запрос", "Вставить", "Заполнить список".
    void execSqlClick();
    void pasteClick();
    void fillListClick();
    // "Конвертировать": the name the message got on the server.
    QString convertClick();
    // The two buttons of the plan.
    void choosePlan();
    void openPlan();

    bool hasChanges() const;
    bool dirty() const { return m_dirty; }
    QString key() const { return m_card.key; }

    // The field list as the grid shows it, and set as the program fills it
    // (the dirty flag stays as it is).
    std::vector<TConverterField> fields() const;
    void setFields(const std::vector<TConverterField>& fields);
    // Removes a row of the list as the user's Delete key does.
    void deleteFieldRow(int row);
    const TConverterData& data() const;

    // Where the rows of "SQL-запрос" come from; tests answer it.
    static std::function<TConverterData(const QString& connectionString, const QString& sql)>& querySource();
    // The moment a message is named by; tests fix it.
    static std::function<QDateTime()>& clock();

    QLineEdit* edExchangePlan = nullptr;
    QToolButton* btChoosePlan = nullptr;
    QToolButton* btOpenPlan = nullptr;
    QLineEdit* edCaption = nullptr;
    QLineEdit* edADOConnectionString = nullptr;
    QPlainTextEdit* edSQL = nullptr;
    QLineEdit* edElementRoot = nullptr;
    QTableWidget* grFields = nullptr;
    QTableView* grData = nullptr;
    QPushButton* btExecSQL = nullptr;
    QPushButton* btPaste = nullptr;
    QPushButton* btFillList = nullptr;
    QLineEdit* edMessageNumber = nullptr;
    QPushButton* btConvert = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QPushButton* btApply = nullptr;
    TJTable table;
    TSelection selection;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildSelection();
    void loadRecordControls();
    void setField(const char* name, const QString& text);
    QString fieldText(const char* name) const;
    // Saving's first step: a pending edit of the list posted and the list's
    // text put into the record when it differs.
    void storeFields();
    void setData(TConverterData data, const QStringList& captions);
    void completeFields();

    TRecordCardCore m_card{*this, table, selection};
    TConverterFieldGrid* m_fieldGrid = nullptr;
    TConverterDataModel* m_dataModel = nullptr;
    bool m_dirty = false;
    bool m_loading = false;
    bool m_filling = false;
};

} // namespace zx
