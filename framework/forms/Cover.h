#pragma once

#include "core/wire/FieldType.h"
#include "framework/forms/CoverGUI.h"
#include "framework/grid/BandedHeaderView.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

namespace zx {

class TCoverTarget;
class TFmInterface;
class TReport;
class TSelection;

// The facade OnFormCreate handlers configure the generic forms through:
// query definitions go to the bound selection, form features to the bound
// form or frame, whatever its class.
//
// Each binding is a cover of its own, held by the handler that asked for it:
// a card's handler holds one cover for the card and one per page, and no
// later getCover or addTablePage can turn a cover it still holds towards
// another selection or form. A cover is moved, never copied or reassigned.
class TCover {
public:
    TCover(TCover&& other) noexcept;
    TCover(const TCover&) = delete;
    TCover& operator=(const TCover&) = delete;
    TCover& operator=(TCover&&) = delete;
    ~TCover();

    // ---- binding
    // The bound form or frame; null without one or once it is gone.
    QWidget* getControl() const { return m_control.data(); }
    TSelection* selection() const { return m_sel; }
    // The selection's FROM text.
    QString getFrom() const;
    // The alias of the column added last; empty after binding.
    const QString& currentAlias() const { return m_alias; }
    TCoverGUI& gui() { return m_gui; }

    // ---- selection definition (with or without a form)
    void setTable(const QString& tableName);
    void setFrom(const QString& fromText);
    void setWhere(const QString& condition);
    void setOrderBy(const QString& orderText);
    void setTreeMode(bool on);

    // ---- columns; each makes its column the current one
    TCoverGUI& addCol(const QString& expression, const QString& alias = QString(),
                      const QString& postedField = QString(), const QString& defaultValue = QString());
    TCoverGUI& addLJCol(const QString& spec, const QString& alias = QString(), const QString& postedField = QString(),
                        const QString& wrapper = QString());
    // The shown (name) column of the lookup pair becomes current.
    TCoverGUI& addModalCol(const QString& spec, const QString& alias = QString(),
                           const QString& postedField = QString());
    TCoverGUI& addCalcField(const QString& name, TFieldType fieldType, int size, int precision,
                            const QString& displayFormat = QString());
    TCoverGUI& addJournCol(const QString& expression, const QString& where, const QString& prefix,
                           const QString& postedField = QString());
    TCoverGUI& addDocCol(const QString& expression, const QString& docTable, const QString& where,
                         const QString& prefix, const QString& postedField = QString());

    // ---- form features: nothing without a form; a form that does not serve
    // the operation raises "Unknown form type (TCover.<operation>)."
    void addDateFilter(const QString& fieldName, const QString& caption);
    void addDateIntervalFilter(const QString& fieldName, const QString& caption);
    void addModalFilter(const QString& fieldName, const QString& caption, TFmInterface* fmInterface,
                        const QString& nameField = QString(), const QString& where = QString());
    void addDateOverlapFilter(const QString& dateFrom, const QString& dateTo, const QString& caption);
    void addCheckFilter(const QString& name, const QString& caption);
    void addActionToFilter(const QString& caption);
    void addAction(const QString& caption, bool beginGroup = false, const QList<QIcon>* imageList = nullptr,
                   int imageIndex = -1);
    void addPrintReport(std::shared_ptr<TReport> report);
    void registerRecordUpdates();
    void setGridEditing(bool on);
    void setCanInsert(bool on);
    void setCanCopyRec(bool on);
    void setCanDelete(bool on);
    void setCanDeleteMark(bool on);
    void setCanEdit(bool on);
    void setCanDuplicate(bool on);
    void setCanMerge(bool on);
    // How the caption of the column alias (the current one when empty) is
    // drawn: the grid's header rule for that column alone.
    void setColumnHeaderDrawHook(TGridHeaderDrawHook hook, const QString& alias = QString());
    // The pictures an image column (the current one when alias is empty)
    // shows and the values that pick them; its delegate reads them when the
    // grid's editors are made.
    void setImageColumn(const QList<QIcon>& images, const QList<TImageChoice>& choices,
                        const QString& alias = QString(), bool descriptions = true);

private:
    friend class TCoverGUI;
    friend TCover getCover(TSelection* sel, QWidget* fm);
    friend TCover addTablePage(TSelection* sel, QWidget* fm, const QString& linkField, const QString& caption);
    friend TCover addTreeListPage(TSelection* sel, QWidget* fm, const QString& linkField, const QString& caption,
                                  const QString& parentField);
    friend TCover addHiddenDetail(TSelection* sel, QWidget* fm, const QString& name, const QString& linkField);

    TCover(TSelection* sel, QWidget* control, TCoverTarget* target, std::unique_ptr<TSelection> owned);
    static TCover bindPage(TSelection* sel, QWidget* fm, const QString& linkField,
                           const std::function<TCoverTarget*(TCoverTarget&, TSelection*)>& addPage);

    // The bound form, or null when none was bound or it has gone.
    TCoverTarget* liveTarget() const;
    TSelection& sel(const char* operation) const;
    TCoverGUI& current(const QString& alias);

    TSelection* m_sel = nullptr;
    // A page's stand-alone selection when no frame keeps it.
    std::unique_ptr<TSelection> m_ownedSel;
    QPointer<QWidget> m_control;
    TCoverTarget* m_target = nullptr;
    QString m_alias;
    TCoverGUI m_gui;
};

// Binds sel and fm (fm may be null: the handler runs for the selection only).
// The first call of every OnFormCreate handler.
TCover getCover(TSelection* sel, QWidget* fm);

// A detail table page of the card fm: the page's selection is a detail of sel
// tied by linkField, or a new stand-alone one when linkField is empty. With a
// card the card adds a page captioned caption with a table frame and the cover
// is bound to that frame; without fm to nothing. fm that is not a card raises
// "Unknown form type (addTablePage).".
TCover addTablePage(TSelection* sel, QWidget* fm, const QString& linkField, const QString& caption);
// The same with a tree-list frame whose hierarchy is parentField; raises
// "Unknown form type (addTreeListPage).".
TCover addTreeListPage(TSelection* sel, QWidget* fm, const QString& linkField, const QString& caption,
                       const QString& parentField);

// A detail of the card fm's record that no page shows, kept by the card
// under name (TfmCard::addHiddenDetail: one batch, one post array, counted as
// a change, found by findTable(name)); the cover defines its selection and
// has no form features. Without fm the detail selection of sel alone; fm that
// is not a card raises "Unknown form type (addHiddenDetail).".
TCover addHiddenDetail(TSelection* sel, QWidget* fm, const QString& name, const QString& linkField);

} // namespace zx
