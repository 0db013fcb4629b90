#include "framework/controls/ReadOnlyColumns.h"

#include "framework/grid/EditorDelegate.h"
#include "framework/grid/GridLayoutModel.h"

namespace zx {

namespace {

bool choosesARecord(TEditorKind kind)
{
    return kind == TEditorKind::Modal || kind == TEditorKind::Journ || kind == TEditorKind::Doc;
}

} // namespace

void TReadOnlyColumns::set(const QString& fieldName, bool on)
{
    if (on)
        m_fields.insert(fieldName.toLower());
    else
        m_fields.remove(fieldName.toLower());
}

void TReadOnlyColumns::dropChooserButtons(GridLayoutModel& layout) const
{
    for (int i = 0; i < layout.columnCount(); ++i) {
        GridLayoutModel::Column& c = layout.column(i);
        std::vector<TEditorButton>& buttons = c.editor.buttons;
        // The chooser's button is the one with the ellipsis; the buttons the
        // builders add after it all carry a picture.
        if (choosesARecord(c.editor.kind) && contains(c.fieldName) && !buttons.empty()
            && buttons.front().imageIndex < 0)
            buttons.erase(buttons.begin());
    }
}

void TReadOnlyColumns::applyTo(TEditorDelegate& delegate, const QString& fieldName) const
{
    delegate.setReadOnly(contains(fieldName));
}

} // namespace zx
