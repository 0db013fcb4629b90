/*
 * Turns the editor descriptions recorded in a grid's layout into delegates and hands them to the
 * view. InstallColumnEditors walks the layout, maps each column that needs an editor to its model
 * column and has CreateColumnDelegate build the delegate. Options particular to one delegate class
 * are applied there after a qobject_cast, before the view gets the delegate.
 */
#include "framework/grid/GridEditors.h"

#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <algorithm>

namespace zx {

TEditorDelegate* CreateColumnDelegate(const TColumnEditor& editor, QObject* parent)
{
    TEditorDelegate* d = CreateEditorDelegate(editor.kind, parent);
    if (editor.clearKeyF8)
        d->setClearKey(Qt::Key_F8);
    if (auto* check = qobject_cast<TCheckDelegate*>(d)) {
        // A value left empty keeps the delegate's own, so giving just the checked value does not
        // blank the unchecked one.
        if (!editor.valueChecked.isEmpty() || !editor.valueUnchecked.isEmpty())
            check->setValues(editor.valueChecked.isEmpty() ? check->valueChecked() : editor.valueChecked,
                             editor.valueUnchecked.isEmpty() ? check->valueUnchecked() : editor.valueUnchecked);
    } else if (auto* chooser = qobject_cast<TChooserDelegate*>(d)) {
        // Button 0 is the chooser's own; a second one shows the glyph given.
        if (editor.buttons.size() > 1)
            chooser->setSecondButton(std::max(0, editor.buttons[1].imageIndex));
        chooser->setChooserTip(editor.chooserTip);
    } else if (auto* image = qobject_cast<TImageDelegate*>(d)) {
        image->setImages(editor.images);
        image->setItems(editor.imageChoices);
        image->setShowDescription(editor.imageDescriptions);
    } else if (auto* button = qobject_cast<TButtonDelegate*>(d);
               button && editor.kind == TEditorKind::Button && !editor.buttons.empty()) {
        // The common image list belongs to the host; the buttons come blank
        // and the host may give them glyphs later.
        button->setButtons(QList<QIcon>(qsizetype(editor.buttons.size()), QIcon()));
    }
    return d;
}

QHash<int, TEditorDelegate*> InstallColumnEditors(GridView& view, std::shared_ptr<const TEditingHook> editingHook)
{
    QHash<int, TEditorDelegate*> out;
    const GridLayoutModel* layout = view.layoutModel();
    if (!layout)
        return out;
    for (int lc = 0; lc < layout->columnCount(); ++lc) {
        const GridLayoutModel::Column& column = layout->column(lc);
        if (column.fieldName.isEmpty() && column.editor.kind == TEditorKind::Text)
            continue;
        // The view and the returned hash go by model column, so the layout index has to be
        // translated before either is used.
        const int modelColumn = view.modelColumnOf(lc);
        if (modelColumn < 0)
            continue;
        TEditorDelegate* d = CreateColumnDelegate(column.editor, &view);
        d->setEditingHook(editingHook);
        view.setColumnDelegate(modelColumn, d);
        // If two layout columns map to the same model column, the later delegate takes the place
        // of the earlier one in the hash.
        out.insert(modelColumn, d);
    }
    return out;
}

} // namespace zx
