#pragma once

#include "core/DataSet.h"
#include "core/FieldType.h"
#include "core/JValue.h"
#include "core/Wire.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace zx {

class TCustomAccessValidator;
class TDatasetListener;
class TJTransport;

// One SQL parameter: a value and the field type code (the classic numbering of
// TFieldType; 36 timestamp and 37 FMT-BCD beyond it) sent as its JDBC number.
struct TJParameter {
    TJValue value;
    uint8_t fieldType = 0;
};

enum TSummaryKind : uint8_t { skSum = 1, skMin = 2, skMax = 3, skCount = 4, skAvg = 5 };

struct TTableSummary {
    QString fieldName;
    int fieldIndex = -1;
    uint8_t kind = skSum;
    long double value = 0;
};

// A calculated field that the selection of a table declares.
struct TSelectionCalcField {
    QString name;
    TFieldType kind = TFieldType::String;
    int size = 0;
    int precision = 0;
    QString displayFormat;
    bool docWithAmount = false; // "<caption> №<no> от <date> (<amount> <currency>)"
    bool docNoAndDate = false;  // "№<no> от <date>"
};

// A column default of a selection: the field alias and its default text.
struct TSelectionDefault {
    QString alias;
    QString value;
};

// What a table reads from the selection that built it (the SELECT builder
// implements it). Not owned by the table.
class TTableSelection {
public:
    virtual ~TTableSelection() = default;
    // Columns with a non-empty default value, in column order.
    virtual QList<TSelectionDefault> columnDefaults() const = 0;
    virtual QList<TSelectionCalcField> calcFields() const = 0;
    // The database column behind a column alias; raises when the alias is
    // unknown or the expression is not a plain column.
    virtual QString columnField(const QString& alias) const = 0;
};

// The client dataset: an in-memory table that loads one result set, tracks
// its changes with its own TDatasetListener and posts them with its detail
// tables in one request.
class TJTable : public TDataSet, public TResultSetSink {
public:
    TJTable();
    ~TJTable() override;

    // ---- Published properties.
    TJTransport* JClient = nullptr;
    QString TableName;
    QString SelfReferencedField;
    QString KeyField = QStringLiteral("id");
    QStringList PostedFields;
    QStringList SQL;
    // Fired on every change of the value of any field of the open dataset.
    std::function<void(TField&)> OnFieldChange;

    void setJClient(TJTransport* client) { JClient = client; }
    void setPostedFields(const QStringList& fields) { PostedFields = fields; }
    void setSQL(const QStringList& lines) { SQL = lines; }

    // Set while many records change at once: summaries are not recomputed.
    bool lockSummaries = false;
    // The selection that built this table, or null.
    TTableSelection* selection = nullptr;

    // Setting it to true loads the table (30 s, no rights checker).
    void setSelected(bool on);
    bool selected() const { return m_selected; }

    // ---- Server operations (time-outs in seconds). Each raises "Property
    // JClient is not defined (TJTable.<operation>)." without a connection,
    // before anything is sent; a reply with an error code raises the server's
    // message.
    // Loads the table from SQL and the parameters (request kind 1).
    void selectFromDB(int timeOut, TCustomAccessValidator* validator = nullptr);
    // Builds the fields from the column list of SQL without rows (kind 12);
    // the table stays closed.
    void prepare(int timeOut);
    // Posts the changes of the table and its details (kind 8); returns the
    // server's id of the table's own record, 0 when it returns nothing.
    int applyToDB(TCustomAccessValidator* validator = nullptr);
    // Deletes the current record on the server (kind 13, 30 s); the local
    // record stays. Returns the number of records deleted.
    int deleteFromDB(TCustomAccessValidator* validator = nullptr);
    // Sets or clears the deletion mark of the current record (kind 44).
    void setDeletedMark(bool mark, int timeOut);
    // Moves the current record into a folder (kind 45).
    void moveToFolder(int folderId, int timeOut);

    // ---- Parameters.
    // A field type 0 is taken from the value's kind; a non-null value is then
    // converted to the field type (raising ConvertError when it cannot be).
    void addParam(const TJValue& value, uint8_t fieldType = 0);
    void clearParams() { m_params.clear(); }
    int getParamCount() const { return int(m_params.size()); }
    // Raises "Index is out of bounds (TJTable.getParam)."
    TJParameter& getParam(int index);

    // ---- Change tracking.
    TDatasetListener* getListener() const { return m_listener.get(); }
    void setTrackChanges(bool on);
    bool isModified() const;
    QString getKeyColumn() const;

    // ---- Previous values: inside OnFieldChange, the value the field had
    // before the change being notified; Null when none is held.
    TJValue getPrevValue(const TField* field) const;
    TJValue getPrevValueByName(const QString& fieldName) const;
    // The capture switch: off while rows are loaded and ids are rewritten.
    void setPrevValueCapture(bool on) { m_capturePrev = on; }
    bool prevValueCapture() const { return m_capturePrev; }

    // ---- Summaries.
    void addSummary(const QString& fieldName, uint8_t kind);
    void clearSummaries();
    void recalcSummaries();
    // Raises "FNeedRecalcSummaries is True (TkbmTable.GetSummary)." while stale
    // and "Summary not found (TkbmTable.GetSummary)." for an unknown pair.
    long double GetSummary(const QString& fieldName, uint8_t kind) const;
    bool needRecalcSummaries() const { return m_needRecalcSummaries; }
    const std::vector<TTableSummary>& summaries() const { return m_summaries; }

    // ---- The position stack: always in pairs.
    void pushPosition();
    void popPosition();

    // ---- Loading a result set.
    void beginLoad() override;
    void defineField(const QString& name, int typeNumber, TFieldType kind, int size) override;
    void beginRows() override;
    void beginRow() override {}
    void cell(int column, const TWireCell& value) override { bulkAppendCell(column, value); }
    void endRow() override { bulkEndRecord(); }
    void endLoad(bool ok) override;
    void afterResponse() override;
    void closeDataset() override { close(); }

    // Used by the listener while it rewrites ids.
    void setFieldHandlersSuspended(bool on) { m_fieldHandlersSuspended = on; }

protected:
    void doBeforeInsert() override;
    void doAfterInsert() override;
    void doBeforeEdit() override;
    void doAfterEdit() override;
    void doBeforePost() override;
    void doAfterPost() override;
    void doBeforeCancel() override;
    void doAfterCancel() override;
    void doBeforeDelete() override;
    void doAfterDelete() override;
    void doAfterClose() override;
    void doAfterScroll() override;
    void doOnCalcFields() override;
    void doFieldChange(TField& field) override;
    void doFieldsChanged() override { m_captionsResolved = false; }

private:
    void applyDefaults();
    void calcDocumentFields();
    void resolveCaptions();
    void saveDetailBookmarks();
    void restoreDetailBookmarks();
    void summariesAfterChange();

    TJTransport* connection(const char* operation) const;
    void checkMarkAndMove(const char* operation) const;
    int currentKeyAsInteger() const;

    std::unique_ptr<TDatasetListener> m_listener;
    bool m_selected = false;

    // The fields of each document caption, resolved once per field set: the
    // calculation runs for every loaded record.
    struct TCaption {
        TField* target = nullptr;
        TField* docNo = nullptr;
        TField* docDt = nullptr;
        TField* tableCaption = nullptr;
        TField* amount = nullptr;
        TField* currency = nullptr;
        bool withAmount = false;
    };
    std::vector<TCaption> m_captions;
    bool m_captionsResolved = false;
    const TTableSelection* m_captionsFor = nullptr;
    std::vector<TJParameter> m_params;

    std::vector<TJValue> m_prev; // empty: no previous values held
    bool m_capturePrev = true;
    bool m_fieldHandlersSuspended = false;

    std::vector<TTableSummary> m_summaries;
    bool m_needRecalcSummaries = false;

    struct TDetailBookmark {
        TDataSet* dataset;
        TBookmark bookmark;
    };
    std::vector<TDetailBookmark> m_detailBookmarks;

    std::vector<TBookmark> m_positionBookmarks;
    QStringList m_positionSortFields;

    // Loading state.
    struct TSavedHandlers {
        TEvent beforeOpen, afterOpen, beforeClose, beforeInsert, afterInsert;
        TEvent beforePost, afterPost, beforeScroll, afterScroll;
    };
    TSavedHandlers m_savedHandlers;
    QString m_loadKeyField;
    QString m_loadKeyText;
    bool m_loadHasKey = false;
    bool m_rowsBegun = false;
};

// The SQL text with every parameter name after a "?" outside quotes blanked
// ("?dt0_1" becomes "?" and five blanks), as the server's parser wants it.
QString BlankParamNames(const QString& sql);

// True when the text of the field's stored value differs from the text of its
// current value.
bool IsFieldModified(const TJTable& table, const QString& fieldName);

} // namespace zx
