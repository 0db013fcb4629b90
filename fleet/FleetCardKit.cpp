#include "fleet/FleetCardKit.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainServices.h"

namespace zx {

QString fleetText(const TDataSet& t, const char* name)
{
    TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asString() : QString();
}

int fleetInt(const TDataSet& t, const char* name)
{
    TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asInteger() : 0;
}

bool fleetIsSet(const TDataSet& t, const char* name)
{
    TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull();
}

TFmInterface* fleetChooser(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

TfmCard* fleetCardOf(QWidget* fm, const TDataSet* table)
{
    auto* card = qobject_cast<TfmCard*>(fm);
    return card && table == &card->table ? card : nullptr;
}

void requireFleetInterface(const char* fiName)
{
    if (!TAvailability::interfaceAvailable(QLatin1String(fiName)))
        throw Error(TAvailability::notImplementedTip());
}

void requireFleetDialog(const char* dialogName)
{
    if (!TAvailability::dialogAvailable(QLatin1String(dialogName)))
        throw Error(TAvailability::notImplementedTip());
}

void openFleetRelated(QWidget& from, const char* fiName, int key)
{
    requireFleetInterface(fiName);
    OpenInterfaceFrom(&from, QLatin1String(fiName), QString::number(key));
}

QList<int> addFleetCardRows(TfrCard& page, std::span<const TFleetCardRow> rows, const QString& fieldPrefix,
                            const QString& captionSuffix)
{
    TInspectorModel* model = page.cardEdit->inspectorModel();
    QList<int> ids;
    ids.reserve(qsizetype(rows.size()));
    for (const TFleetCardRow& r : rows) {
        const int id = page.addField(fieldPrefix + QLatin1String(r.field), QString::fromUtf8(r.caption) + captionSuffix,
                                     QLatin1String(r.kind), r.chooser ? fleetChooser(r.chooser) : nullptr);
        if (r.readOnly)
            model->setRowReadOnly(id, true);
        ids << id;
    }
    return ids;
}

} // namespace zx
