/*
 * Builds the XML definition of a pivot from a list's state, and holds the installed pivot and
 * report services. RunSummary lets the pivot service edit a definition and, only if that is
 * accepted, opens a temporary window on the result. The services are plain global pointers that
 * are not owned here: a service must be replaced or set to null before it is destroyed.
 */
#include "framework/base/PivotService.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/Availability.h"

namespace zx {

namespace {

TPivotService* g_pivotService = nullptr;
TUserReportService* g_userReportService = nullptr;

// Works on its own copy, so the caller's element keeps its name.
TXmlElement renamed(TXmlElement element, const QString& name)
{
    element.name = name;
    return element;
}

// "<expression of field> = 0", or nothing when the list has no such column.
QString zeroCondition(const TSelection* sel, const QString& field)
{
    // A missing selection or column yields an empty string, meaning no condition. A column with
    // the expression "t.isDeleted" yields "t.isDeleted = 0".
    if (!sel)
        return QString();
    const TSelectionColumn* column = sel->findColumn(field);
    return column ? column->expression + QStringLiteral(" = 0") : QString();
}

} // namespace

TXmlElement MakePivotDefinition(const TPivotSource& source)
{
    TXmlElement root(QStringLiteral("root"));
    root.addChild(QStringLiteral("sourceInterface"), source.sourceInterface);
    root.children.push_back(renamed(source.userFields, QStringLiteral("userFields")));

    TXmlElement filter = renamed(source.filter, QStringLiteral("filter"));
    // Starts from the condition the filter already carries, so the ones below narrow it and don't
    // replace it.
    QString additional = filter.childText(QStringLiteral("additional"));
    if (!source.showDeleted)
        additional = TSelection::AndConditions(additional, zeroCondition(source.selection, QStringLiteral("isDeleted")));
    // Folders are left out only in tree mode; in a flat list showFolders has no effect.
    if (source.treeMode && !source.showFolders)
        additional = TSelection::AndConditions(additional, zeroCondition(source.selection, QStringLiteral("isFolder")));
    // An existing node can be overwritten because its old text is already part of the new
    // condition. A new node is made only when there is a condition to hold.
    if (TXmlElement* node = filter.child(QStringLiteral("additional")))
        node->text = additional;
    else if (!additional.isEmpty())
        filter.addChild(QStringLiteral("additional"), additional);
    root.children.push_back(std::move(filter));

    if (!source.firstFilterField.isEmpty())
        root.addChild(QStringLiteral("filterEditors")).addChild(QStringLiteral("fld"), source.firstFilterField);
    if (!source.focusedField.isEmpty())
        root.addChild(QStringLiteral("yGrouping")).addChild(QStringLiteral("fld"), source.focusedField);
    return root;
}

TPivotService* GetPivotService()
{
    return g_pivotService;
}

void SetPivotService(TPivotService* service)
{
    g_pivotService = service;
}

TUserReportService* GetUserReportService()
{
    return g_userReportService;
}

void SetUserReportService(TUserReportService* service)
{
    // Stored first; the two names are then set independently. A service without a chooser makes
    // kUserReportOpen available but removes kUserReportDialog, even if an earlier service had
    // registered it.
    g_userReportService = service;
    if (service)
        TAvailability::registerDialog(QLatin1String(kUserReportOpen));
    else
        TAvailability::unregisterDialog(QLatin1String(kUserReportOpen));
    if (service && service->hasChooser())
        TAvailability::registerDialog(QLatin1String(kUserReportDialog));
    else
        TAvailability::unregisterDialog(QLatin1String(kUserReportDialog));
}

void RunSummary(TXmlElement definition, bool modal, const TPivotPeriod& period)
{
    TPivotService* service = GetPivotService();
    if (!service)
        throw Error(Translate(QStringLiteral("Сводная таблица недоступна.")));
    // The definition is this function's own copy, edited in place, so the XML passed on holds the
    // user's changes and the caller's element stays as it was.
    if (service->editDefinition(definition))
        service->openTemporary(definition.toXml(), modal, period);
}

} // namespace zx
