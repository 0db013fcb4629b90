#pragma once

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/ColumnEditor.h"

#include <QIcon>
#include <QList>
#include <QString>

#include <memory>

class QWidget;

namespace zx {

class TFmInterface;
class TReport;
class TSelection;

// What a handler asks of the column or row it has just defined.
struct TCoverColumnSpec {
    QString alias;          // the selection column shown
    QString caption;        // untranslated; "Caption | Band" or "Caption ^ 2"
    QString kind;           // editor kind word, "" for plain text
    int summaryType = 0;    // columns only
    QString format;         // columns only; never empty when it reaches a form
    TFmInterface* fmInterface = nullptr;
    bool required = false;
    QString modalSD;
};

// A generic form or frame that entity handlers configure through TCover. Each
// form overrides the operations it serves; the rest raise the error naming the
// operation, so a handler written for a list fails loudly when bound to a
// card instead of silently doing nothing.
class TCoverTarget {
public:
    virtual ~TCoverTarget() = default;

    // The form or frame itself (TCover.getControl).
    virtual QWidget* coverWidget() = 0;

    virtual void addAction(const QString& caption, bool beginGroup, const QList<QIcon>* imageList, int imageIndex);
    virtual void addDateFilter(const QString& fieldName, const QString& caption);
    virtual void addDateIntervalFilter(const QString& fieldName, const QString& caption);
    virtual void addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fmInterface,
                                const QString& nameField, const QString& where);
    virtual void addDateOverlapFilter(const QString& dateFrom, const QString& dateTo, const QString& caption);
    virtual void addCheckFilter(const QString& name, const QString& caption);
    virtual void addActionToFilter(const QString& caption);
    // A built-in print form: the handler's report, kept by the form for as
    // long as the form lives (the handler may keep one for all its forms).
    virtual void addPrintReport(std::shared_ptr<TReport> report);
    virtual void registerRecordUpdates();
    virtual void setGridEditing(bool on);
    virtual void setCanInsert(bool on);
    virtual void setCanCopyRec(bool on);
    virtual void setCanDelete(bool on);
    virtual void setCanDeleteMark(bool on);
    virtual void setCanEdit(bool on);
    virtual void setCanDuplicate(bool on);
    virtual void setCanMerge(bool on);

    // The column builder of a list, table page, tree-list page or task
    // monitor: builds the grid column for spec.alias, registers its caption
    // with the header manager, stores caption and band in the selection
    // column and returns the column's index in the form's grid layout.
    virtual int addCoverColumn(const TCoverColumnSpec& spec);
    // A grid column's own caption rule (lists and table pages).
    virtual void setCoverColumnHeaderDrawHook(const QString& alias, TGridHeaderDrawHook hook);
    // The pictures and values of a grid's image column.
    virtual void setCoverImageColumn(const QString& alias, const QList<QIcon>& images,
                                     const QList<TImageChoice>& choices, bool descriptions);
    // The field builder of a card or card frame: returns the inspector row.
    virtual int addCoverField(const TCoverColumnSpec& spec);

    // A card's detail pages: the frame the new page holds, bound to sel.
    virtual TCoverTarget* addCoverTablePage(TSelection* sel, const QString& caption);
    virtual TCoverTarget* addCoverTreeListPage(TSelection* sel, const QString& caption, const QString& parentField);
};

} // namespace zx
