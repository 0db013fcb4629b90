#pragma once

#include "core/query/Selection.h"
#include "core/text/XmlElement.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zx {

class TFmInterface;

// The element of the definition, created empty when it is missing, as every
// reader of a pivot definition finds its settings.
TXmlElement& SummaryElement(TXmlElement& definition, const QString& name);
// The aliases of a "fld" list ("yGrouping", "additionalGrouping", "filterEditors").
QStringList SummaryAliases(const TXmlElement& definition, const QString& name);

// One "summary" entry of the definition: the source alias and which
// aggregates are on.
struct TSummaryFieldDef {
    QString name;
    bool sum = false, max = false, min = false, avg = false, cnt = false;
};
std::vector<TSummaryFieldDef> SummaryFieldDefs(const TXmlElement& definition);

// The grouped statement of a pivot: the source rows grouped and aggregated on
// the server, the dictionary names and the result's own filter and
// calculated fields joined around it.
class TSummaryQuery {
public:
    // The filter bar's condition on the source selection; it registers its
    // parameters there. Empty when the window has no bar.
    using TFilterBarWhere = std::function<QString(TSelection& source)>;

    // The list's own statement (OnFormCreate without a form), the
    // definition's user fields (a failure is a warning) and its saved filter.
    static void prepareSourceSelection(TSelection& source, TFmInterface* sourceInterface, TXmlElement& definition);

    // The left joins of the source selection a text refers to ("alias."
    // tokens), appended to list when not yet in it.
    static void addReferencedJoins(const TSelection& source, const QString& text, QStringList& list);

    // A grouping on the "name" of a joined dictionary: the grouping is formed
    // on the key that reaches the dictionary. Null when the alias is not one.
    static const TLeftJoin* dictionaryJoin(const TSelection& source, const QString& alias);

    // Builds the inner grouped statement and the result selection over it;
    // returns the inner statement. The source selection's parameters are
    // those of the filter bar and the saved filter afterwards.
    static QString buildQuery(TSelection& source, TSelection& result, TXmlElement& definition,
                              const TFilterBarWhere& filterBarWhere);

    // The groupings in the order the statement uses them: X, Y, additional.
    static QStringList groupingAliases(const TXmlElement& definition);
};

} // namespace zx
