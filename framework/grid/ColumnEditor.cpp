#include "framework/grid/ColumnEditor.h"

#include <array>
#include <utility>

namespace zx {

namespace {

const std::array<std::pair<TEditorKind, const char*>, 17> kKindNames{{
    {TEditorKind::Text, ""},
    {TEditorKind::Date, "Date"},
    {TEditorKind::Time, "Time"},
    {TEditorKind::Lookup, "Lookup"},
    {TEditorKind::Memo, "Memo"},
    {TEditorKind::Check, "Check"},
    {TEditorKind::Mask, "Mask"},
    {TEditorKind::Button, "Button"},
    {TEditorKind::Pick, "Pick"},
    {TEditorKind::ExtLookup, "ExtLookup"},
    {TEditorKind::Spin, "Spin"},
    {TEditorKind::Image, "Image"},
    {TEditorKind::Graphic, "Graphic"},
    {TEditorKind::Modal, "Modal"},
    {TEditorKind::Folder, "Folder"},
    {TEditorKind::Journ, "Journ"},
    {TEditorKind::Doc, "Doc"},
}};

} // namespace

QString EditorKindName(TEditorKind kind)
{
    for (const auto& [k, name] : kKindNames)
        if (k == kind)
            return QString::fromLatin1(name);
    return QString();
}

std::optional<TEditorKind> EditorKindFromName(const QString& name)
{
    const QString trimmed = name.trimmed();
    for (const auto& [k, word] : kKindNames) {
        if (trimmed.compare(QLatin1String(word), Qt::CaseInsensitive) == 0)
            return k;
    }
    return std::nullopt;
}

bool IsButtonEditorKind(TEditorKind kind)
{
    switch (kind) {
    case TEditorKind::Button:
    case TEditorKind::Modal:
    case TEditorKind::Folder:
    case TEditorKind::Journ:
    case TEditorKind::Doc:
        return true;
    default:
        return false;
    }
}

bool IsPictureEditorKind(TEditorKind kind)
{
    return kind == TEditorKind::Image || kind == TEditorKind::Graphic;
}

} // namespace zx
