/*
 * Shows the column a cover added last, either in its form or on its own. With a living target the
 * request is packed into a spec and the form builds the column or row. Without one, the shared
 * builders fill a temporary layout, and a copy of the result is kept here for the caller to
 * adjust. The alias comes from the cover, so the column must be added there first.
 */
#include "framework/forms/CoverGUI.h"

#include "core/query/Selection.h"
#include "core/text/Translate.h"
#include "framework/base/CoverTarget.h"
#include "framework/controls/ColumnBuilder.h"
#include "framework/forms/Cover.h"

namespace zx {

namespace {

const QString kDefaultNumberFormat = QStringLiteral("###,###,##0.##");

// "Сумма | Итого" into the caption and its band; a band index ("Цена ^ 2")
// means nothing without a grid, so only the caption is kept.
void splitCaption(const QString& caption, QString& shown, QString& band)
{
    // The first bar wins over a caret: "A | B ^ 2" gives the caption "A" and the band "B ^ 2".
    const qsizetype bar = caption.indexOf(u'|');
    if (bar >= 0) {
        shown = caption.left(bar).trimmed();
        band = caption.mid(bar + 1).trimmed();
        return;
    }
    const qsizetype caret = caption.indexOf(u'^');
    shown = (caret >= 0 ? caption.left(caret) : caption).trimmed();
    band.clear();
}

} // namespace

// Ends the life of the pointers returned by an earlier build without a form.
void TCoverGUI::freeStandalone()
{
    m_column.reset();
    m_row.reset();
}

TCoverBuiltColumn TCoverGUI::AddColumn(const QString& caption, const QString& kind, int summaryType,
                                       const QString& format, TFmInterface* fmInterface, bool required,
                                       const QString& modalSD)
{
    const QString numberFormat = format.isEmpty() ? kDefaultNumberFormat : format;
    // Done before either path, so nothing from an earlier build remains, even when this one goes
    // to a form or throws.
    freeStandalone();
    if (TCoverTarget* target = m_cover->liveTarget()) {
        TCoverColumnSpec spec;
        spec.alias = m_cover->currentAlias();
        // The form gets the caption as written, neither translated nor split.
        spec.caption = caption;
        spec.kind = kind;
        spec.summaryType = summaryType;
        spec.format = numberFormat;
        spec.fmInterface = fmInterface;
        spec.required = required;
        spec.modalSD = modalSD;
        return {target->addCoverColumn(spec), nullptr};
    }

    QString shown;
    QString band;
    // The whole text is translated before it is split, so caption and band are looked up as one
    // string.
    splitCaption(Translate(caption), shown, band);
    // The same builder as the forms use, so that a kind without a column
    // fails here as it does with a form.
    GridLayoutModel grid;
    // The qualifier is needed: inside this class the bare name would find the member function.
    const int c = zx::AddColumn(grid, m_cover->currentAlias(), QString(), kind, summaryType, numberFormat,
                                fmInterface, modalSD);
    // Copied out, because the layout is local and goes with this call.
    auto column = std::make_unique<GridLayoutModel::Column>(grid.column(c));
    column->caption = shown;
    if (TSelection* sel = m_cover->selection()) {
        // The band is stored on the selection's column alone; the stand-alone column gets just the
        // caption.
        if (TSelectionColumn* selColumn = sel->findColumn(m_cover->currentAlias())) {
            selColumn->caption = shown;
            selColumn->band = band;
        }
    }
    m_column = std::move(column);
    return {-1, m_column.get()};
}

TCoverBuiltRow TCoverGUI::AddField(const QString& caption, const QString& kind, TFmInterface* fmInterface,
                                   bool required, const QString& modalSD)
{
    freeStandalone();
    if (TCoverTarget* target = m_cover->liveTarget()) {
        TCoverColumnSpec spec;
        spec.alias = m_cover->currentAlias();
        spec.caption = caption;
        spec.kind = kind;
        spec.fmInterface = fmInterface;
        spec.required = required;
        spec.modalSD = modalSD;
        return {target->addCoverField(spec), nullptr};
    }

    QString shown;
    QString category;
    splitCaption(Translate(caption), shown, category);
    InspectorLayoutModel inspector;
    const int r = AddChildField_(inspector, -1, shown, m_cover->currentAlias(), kind, fmInterface, modalSD);
    // AddChildField_ gives an index into the local model, so the row is copied before the model
    // goes.
    m_row = std::make_unique<InspectorLayoutModel::Row>(inspector.rows[size_t(r)]);
    return {-1, m_row.get()};
}

} // namespace zx
