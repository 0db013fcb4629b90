#include "service/ServiceSaveFirst.h"

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorView.h"

namespace zx {

bool serviceSaveFirst(TfmCard& card, const QString& question)
{
    if (card.cardEdit)
        card.cardEdit->postEditor();
    const TField* id = card.table.findField(QStringLiteral("id"));
    // A new document has only a temporary key until it is saved.
    const bool unsaved = !id || id->isNull() || id->asLargeInt() <= 0;
    if (!unsaved && !card.table.isModified() && !card.hasChanges())
        return true;
    if (!AskOkCancel(question))
        return false;
    card.apply(true);
    return true;
}

} // namespace zx
