#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>

#include <array>
#include <vector>

namespace zx {

class TDataSet;
class TJTransport;
class TfmCard;

// What the service card works out on its own: the description texts of the
// linked documents, the opening and closing rests of the consumables lines,
// the ingredient consumption of the sales and the currency rate at a date.

inline constexpr int kServiceContainerCount = 17;
using TServiceContainerSums = std::array<long double, kServiceContainerCount>;

// "№<no> от <dt> - Проведен|Не проведен" of a linked service document; a
// null text without the document.
QString serviceDocDescr(bool hasDocument, const QString& docNo, const QString& docDt, bool isActual);
// "№<no> от <dt> - <reason>" of the audit, "№<no> от <dt>" of the operator
// form; null texts without them.
QString serviceAuditDescr(bool hasAudit, const QString& auditId, const QString& auditDt, const QString& reason);
QString serviceOperatorFormDescr(bool hasForm, const QString& docNo, const QString& docDt);

// The rest of a container before the visit: the register rest less what the
// drinks of the span took from it, never below nothing; a rest that is not
// positive is left as it stands (it tells of an error elsewhere), and so is
// a line whose container number is outside 1 to 17. Five places.
double serviceOldBeginQuantity(double regQuantity, int containerNo, const TServiceContainerSums& consumed);
double serviceOldEndQuantity(double beginQuantity, double postingQuantity, double outQuantity);

// One drink line as the consumption reads it: its sales, its test sales and
// the amount per sale taken from each container under the old recipe.
struct TServiceRecipeLine {
    qint64 totalQuantity = 0;
    qint64 testQuantity = 0;
    std::array<double, kServiceContainerCount> containers{};
};
// What the sales took from each container, summed in extended precision so
// that many small recipe amounts do not drift.
TServiceContainerSums serviceContainerSums(const std::vector<TServiceRecipeLine>& lines);
std::vector<TServiceRecipeLine> serviceRecipeLines(TDataSet& sales);

// Writes the consumption of the sales into the consumables lines of the
// card (their container_1..17 column of their own container); only while the
// card has unsaved changes. Lines with a container number outside 1 to 17
// are posted untouched. Both tables stay on their rows.
void fillConsumableContainers(TfmCard& card);

// The rate of the currency valid at the moment; null when none is recorded.
// Raises the server's error.
QVariant getCurrencyRate(TJTransport& connection, qint64 currencyId, const QDateTime& at);

} // namespace zx
