/*
 * Supplies the default bodies of the operations an entity handler may request from a form. Each of
 * them raises an error naming the operation, and a form overrides those it supports. An override
 * must therefore not call the inherited version, since that ends in the error. A new operation
 * needs its default body here, with its name written out by hand for the message.
 */
#include "framework/base/CoverTarget.h"

#include "core/text/Error.h"

namespace zx {

namespace {
// Builds the shared message: setGridEditing gives "Unknown form type (TCover.setGridEditing).". It
// does not return, so code after a call to it would not run.
[[noreturn]] void unknownFormType(const char* operation)
{
    throw Error(QStringLiteral("Unknown form type (TCover.%1).").arg(QLatin1String(operation)));
}
} // namespace

void TCoverTarget::addAction(const QString&, bool, const QList<QIcon>*, int) { unknownFormType("addAction"); }
void TCoverTarget::addDateFilter(const QString&, const QString&) { unknownFormType("addDateFilter"); }
void TCoverTarget::addDateIntervalFilter(const QString&, const QString&) { unknownFormType("addDateIntervalFilter"); }
void TCoverTarget::addModalFilter(const QString&, const QString&, TFmInterface*, const QString&, const QString&)
{
    unknownFormType("addModalFilter");
}
void TCoverTarget::addDateOverlapFilter(const QString&, const QString&, const QString&)
{
    unknownFormType("addDateOverlapFilter");
}
void TCoverTarget::addCheckFilter(const QString&, const QString&) { unknownFormType("addCheckFilter"); }
void TCoverTarget::addActionToFilter(const QString&) { unknownFormType("addActionToFilter"); }
void TCoverTarget::addPrintReport(std::shared_ptr<TReport>) { unknownFormType("addPrintReport"); }
void TCoverTarget::registerRecordUpdates() { unknownFormType("registerRecordUpdates"); }
void TCoverTarget::setGridEditing(bool) { unknownFormType("setGridEditing"); }
void TCoverTarget::setCanInsert(bool) { unknownFormType("setCanInsert"); }
void TCoverTarget::setCanCopyRec(bool) { unknownFormType("setCanCopyRec"); }
void TCoverTarget::setCanDelete(bool) { unknownFormType("setCanDelete"); }
void TCoverTarget::setCanDeleteMark(bool) { unknownFormType("setCanDeleteMark"); }
void TCoverTarget::setCanEdit(bool) { unknownFormType("setCanEdit"); }
void TCoverTarget::setCanDuplicate(bool) { unknownFormType("setCanDuplicate"); }
void TCoverTarget::setCanMerge(bool) { unknownFormType("setCanMerge"); }

// The message names the operation without "Cover" in it, as does the one for image columns below.
void TCoverTarget::setCoverColumnHeaderDrawHook(const QString&, TGridHeaderDrawHook)
{
    unknownFormType("setColumnHeaderDrawHook");
}
void TCoverTarget::setCoverImageColumn(const QString&, const QList<QIcon>&, const QList<TImageChoice>&, bool)
{
    unknownFormType("setImageColumn");
}
// Raising spares the caller a made-up index: a returned number is a real column. The field builder
// below keeps the same rule for inspector rows.
int TCoverTarget::addCoverColumn(const TCoverColumnSpec&)
{
    throw Error(QStringLiteral("Unknown form or frame type (TCoverGUI.AddColumn)."));
}
int TCoverTarget::addCoverField(const TCoverColumnSpec&)
{
    throw Error(QStringLiteral("Unknown form or frame type (TCoverGUI.AddField)."));
}
// Raises instead of returning null, so a handler can configure the returned page without a check.
TCoverTarget* TCoverTarget::addCoverTablePage(TSelection*, const QString&)
{
    throw Error(QStringLiteral("Unknown form type (addTablePage)."));
}
TCoverTarget* TCoverTarget::addCoverTreeListPage(TSelection*, const QString&, const QString&)
{
    throw Error(QStringLiteral("Unknown form type (addTreeListPage)."));
}

} // namespace zx
