#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

class TDatabaseStructure;
class TFieldStructure;
class TTableStructure;

// What the viewer adds to its query and grid for one field of the table
// whose history it shows.
struct THistoryFieldQuery {
    // The two lines of the inner select over the history table.
    QStringList selectLines;
    // The query's columns, the old value first: a plain column ("expression", alias) or
    // a lookup ("source table key result", alias).
    struct QueryColumn {
        bool lookup = false;
        QString expression;
        QString alias;
        bool operator==(const QueryColumn&) const = default;
    };
    std::vector<QueryColumn> queryColumns;
    // The grid's columns "Старое значение | <caption>" and "Новое значение |
    // <caption>" are bound to these.
    QString oldAlias, newAlias;
    QString caption;
    // "" or "Memo".
    QString editorKind;
    bool check = false;
};

// The field's part of the viewer's query. A reference into a table that keeps
// history shows the referenced name as it was at the change; one into a table
// without history its current name.
THistoryFieldQuery HistoryFieldQuery(const TFieldStructure& field, TDatabaseStructure& schema);
// The fields shown when a table is chosen: number and date of a document, the
// link to the document of document lines, else the name.
QStringList HistoryDefaultFields(const TTableStructure& table);
// The viewer's FROM text over the history of table with the fields' lines.
QString HistoryFromText(const QString& table, const QStringList& selectLines);

// "История изменений таблиц": every change of the records of a table that
// keeps history, in a period, with the old and new values of chosen fields
// side by side.
class THistoryTableInterfaces : public QObject {
    Q_OBJECT
public:
    // The interface joins the program's registry under owner.
    explicit THistoryTableInterfaces(QObject* owner);

    TFmInterface* fiHistoryTable = nullptr;

    void fiHistoryTableFormCreate(TFmCreateArgs& a);
    void fiHistoryTableBeforeRefresh(TFmTableArgs& a);
    void fiHistoryTableAfterRefresh(TFmTableArgs& a);
    void fiHistoryTableActionClick(TFmActionArgs& a);
    void fiHistoryTableGridDrawCell(TFmGridDrawArgs& a);
    void fiHistoryTableMenuEdit(TFmMenuArgs& a);

    // Runs the field chooser; replaced by tests. Returns true on OK with
    // fields set to the ticked names.
    std::function<bool(QWidget* parent, const TTableStructure& table, QStringList& fields)> ChooseFields;
};

} // namespace zx
