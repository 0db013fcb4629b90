/*
 * Finds the list interface a parameter names and reads the names behind the ids in its value.
 * FindStepInterface splits the spec, asks FindStepContainer for the owner and searches its
 * children. StepModalNames then lets that interface set up a selection, narrows it to the wanted
 * keys, loads it and puts the names in the order of the ids.
 */
#include "tasks/steps/StepModalNames.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/query/SelectionLoad.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "mainwindow/MainServices.h"
#include "tasks/steps/dmSync.h"

#include <QApplication>
#include <QMdiArea>
#include <QRegularExpression>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

namespace zx {

QObject* FindStepContainer(const QString& name)
{
    if (name == u"fmMain") {
        // Without an MDI area the search goes on below, where a top-level window named fmMain can
        // still match.
        if (QMdiArea* area = mainMdiArea())
            return area->window();
    }
    if (TdmSync* dm = TdmSync::instance(); dm && dm->objectName() == name)
        return dm;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name)
            return w;
    return nullptr;
}

TFmInterface* FindStepInterface(const QString& spec)
{
    const qsizetype dot = spec.indexOf(QLatin1Char('.'));
    const QString containerName = dot >= 0 ? spec.left(dot) : QStringLiteral("fmMain");
    const QString name = dot >= 0 ? spec.mid(dot + 1) : spec;
    QObject* container = FindStepContainer(containerName);
    if (!container)
        throw Error(QStringLiteral("Can not find container \"%1\".").arg(containerName));
    // The interfaces hang on helper objects of their owner, so the search
    // goes down the whole tree of the owner's children.
    for (QObject* child : container->findChildren<QObject*>(name))
        if (auto* fi = qobject_cast<TFmInterface*>(child))
            return fi;
    throw Error(QStringLiteral("Can not find fmInterface \"%1\".").arg(name));
}

QString StepModalNames(TJClient& client, const QString& spec, const QString& ids, const QString& nameField)
{
    // Returns before the lookup, so an empty value raises nothing even when spec names no
    // interface.
    if (ids.isEmpty())
        return {};
    TFmInterface* fi = FindStepInterface(spec);
    const QString notFound = Translate(QStringLiteral("<Элемент не найден>"));

    // Entries as the user's value holds them; an entry that is no whole
    // number never reaches the statement.
    std::vector<std::optional<qint64>> entries;
    // For "5, x, 07" entries holds 5, none, 7 and keys holds "5" and "7": entries keeps a place
    // for each answer line, keys only what goes into the statement.
    QStringList keys;
    for (const QString& part : ids.split(QRegularExpression(QStringLiteral("[,\\r\\n]")), Qt::SkipEmptyParts)) {
        const QString t = part.trimmed();
        if (t.isEmpty())
            continue;
        bool whole = false;
        const qint64 id = t.toLongLong(&whole);
        entries.push_back(whole ? std::optional<qint64>(id) : std::nullopt);
        if (whole)
            keys << QString::number(id);
    }

    QStringList names;
    // An empty key list would make "in ()", which is not valid standard SQL, so the answer is
    // given without a query.
    if (keys.isEmpty()) {
        for (size_t i = 0; i < entries.size(); ++i)
            names << notFound;
        return names.join(QStringLiteral("\r\n")).trimmed();
    }

    TJTable table;
    table.setJClient(&client);
    table.setTrackChanges(false);
    TSelection selection;
    selection.setTable(&table);
    // The handler must run before the condition is built, as from, keyField and where are read
    // from the selection next.
    fi->doFormCreate(&selection, nullptr);
    const QString condition = TSelection::GetMainTableAlias(selection.from) + QLatin1Char('.') + selection.keyField
                              + QStringLiteral(" in (") + keys.join(QStringLiteral(", ")) + QLatin1Char(')');
    // The brackets keep an "or" in the list's own filter from bypassing the key condition.
    selection.where = selection.where.trimmed().isEmpty()
                          ? condition
                          : QLatin1Char('(') + selection.where + QStringLiteral(") and ") + condition;
    SelectSelections(client, {{&selection, &table}}, 30, nullptr);

    TField* key = table.findField(selection.keyField);
    TField* name = table.findField(nameField);
    // The rows may come in any order, so each whole-number entry scans the table from its start,
    // and a repeated id gets its name again. A missing name column reads as an empty name, a
    // missing key column as not found.
    for (const auto& entry : entries) {
        QString found = notFound;
        if (entry && key) {
            const QString wanted = QString::number(*entry);
            for (table.first(); !table.eof(); table.next())
                if (key->asString() == wanted) {
                    found = name ? name->asString() : QString();
                    break;
                }
        }
        names << found;
    }
    return names.join(QStringLiteral("\r\n")).trimmed();
}

} // namespace zx
