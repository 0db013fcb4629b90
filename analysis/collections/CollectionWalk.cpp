#include "analysis/collections/CollectionWalk.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"

#include <vector>

namespace zx {

namespace {

// Summed in extended precision: a year of a machine's documents adds up
// many kopecks.
struct TRunningSum {
    const TField* source = nullptr;
    TField* target = nullptr;
    long double sum = 0;
};

double valueOf(const TField* f, TBookmark rec)
{
    return f && !f->isNullAt(rec) ? f->valueAt(rec).toDouble() : 0;
}

} // namespace

const QStringList& CollectionAccumulatedFields()
{
    static const QStringList fields = {
        QStringLiteral("total_quantity"),  QStringLiteral("sale_total_amount"),
        QStringLiteral("test_total_amount"), QStringLiteral("primecost_amount"),
        QStringLiteral("control_primecost_amount"), QStringLiteral("collected_amount"),
        QStringLiteral("margin"),          QStringLiteral("delivered_to_cash"),
        QStringLiteral("drink_quantity"),  QStringLiteral("drink_amount"),
        QStringLiteral("snack_quantity"),  QStringLiteral("snack_amount"),
        QStringLiteral("collected_minus_delivered"), QStringLiteral("loaded_change"),
        QStringLiteral("overpay"),         QStringLiteral("card_out"),
        QStringLiteral("card2_out"),       QStringLiteral("card_total")};
    return fields;
}

bool IsCollectionKind(int serviceKind)
{
    return serviceKind == 3 || serviceKind == 4;
}

void WalkCollections(TDataSet& source, TDataSet& result)
{
    std::vector<TRunningSum> sums;
    for (const QString& name : CollectionAccumulatedFields())
        if (const TField* f = source.findField(name))
            sums.push_back({f, result.fieldByName(name), 0});
    std::vector<std::pair<const TField*, TField*>> copied;
    for (int i = 0; i < source.fieldCount(); ++i) {
        const TField* f = source.field(i);
        if (!CollectionAccumulatedFields().contains(f->fieldName(), Qt::CaseInsensitive))
            copied.push_back({f, result.fieldByName(f->fieldName())});
    }
    const TField* vm = source.fieldByName(QStringLiteral("vm_id"));
    const TField* kind = source.fieldByName(QStringLiteral("vmServiceKind_id"));
    TField* collected = result.findField(QStringLiteral("collected_amount"));
    TField* delivered = result.findField(QStringLiteral("delivered_to_cash"));
    TField* sold = result.findField(QStringLiteral("sale_total_amount"));
    TField* collectedMinusDelivered = result.findField(QStringLiteral("collected_minus_delivered"));
    TField* lack = result.findField(QStringLiteral("dev_lack"));
    TField* overpay = result.findField(QStringLiteral("dev_overpay"));
    TField* dev = result.findField(QStringLiteral("dev_dev"));

    result.disableControls();
    result.emptyTable();
    qint64 currentVm = 0;
    for (int r = 0; r < source.recordCount(); ++r) {
        const TBookmark rec = source.recordAt(r);
        const qint64 vmId = vm->isNullAt(rec) ? 0 : vm->valueAt(rec).toInt64();
        if (vmId != currentVm) {
            for (TRunningSum& s : sums)
                s.sum = 0;
            currentVm = vmId;
        }
        if (kind->isNullAt(rec) || !IsCollectionKind(kind->valueAt(rec).toInt())) {
            for (TRunningSum& s : sums)
                s.sum += valueOf(s.source, rec);
            continue;
        }
        result.append();
        for (TRunningSum& s : sums) {
            s.target->setAsFloat(double(s.sum + valueOf(s.source, rec)));
            s.sum = 0;
        }
        for (const auto& [from, to] : copied) {
            if (from->isNullAt(rec))
                to->clear();
            else
                to->setValue(from->valueAt(rec));
        }
        const auto read = [](const TField* f) { return f && !f->isNull() ? f->asFloat() : 0.0; };
        const auto setOrEmpty = [](TField* f, bool empty, double value) {
            if (!f)
                return;
            if (empty)
                f->clear();
            else
                f->setAsFloat(value);
        };
        const double collectedValue = read(collected), deliveredValue = read(delivered), soldValue = read(sold);
        const double difference = collectedValue - deliveredValue;
        setOrEmpty(collectedMinusDelivered, difference == 0, difference);
        setOrEmpty(lack, !(deliveredValue < soldValue), soldValue - deliveredValue);
        setOrEmpty(overpay, !(soldValue < deliveredValue), deliveredValue - soldValue);
        setOrEmpty(dev, false, read(overpay) - read(lack));
        result.post();
    }
    result.first();
    result.enableControls();
}

} // namespace zx
