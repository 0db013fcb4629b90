#pragma once

#include "service/ServiceCarryOver.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace zx {

class TField;
class TFmInterface;
class TJTable;

// The settings the snack actions read, by number, in one request.
using TServiceSettingsReader = std::function<QStringList(const std::vector<int>& numbers)>;

// The actions of the page "Настройка" over every cell at once, and the card's
// recalculation of posting prices.
class TServiceSnackActions {
public:
    // "Загрузить снеки" (posting false) fills every cell up to its capacity
    // with a loading, "Оприходовать снеки" (posting true) with goods taken
    // into stock; the expiry dates are filled where empty when setting 1021
    // is on. The lines' controls and the current line come back whatever
    // happens.
    static void fillCells(TServiceCardData& d, const TServiceSettingsReader& settings, bool posting);
    // "Обнулить загрузку снеков" / "Обнулить оприходование снеков": after
    // the question, on lines there are.
    static void clearCells(TServiceCardData& d, bool posting);
    // "Установить сроки годности": every line with something loaded or taken
    // into stock gets its product's keeping time from the document's day,
    // whatever the date was.
    static void setKeepingTimes(TServiceCardData& d, const TServiceSettingsReader& settings);
    // "Пересчитать цены оприходования": after the question, when there are
    // lines, the posting prices of both pages are emptied and found again.
    static void recalcPostingPrices(TServiceCardData& d);

    // Runs the action when it is one of these; true when it was.
    static bool run(TServiceCardData& d, const QString& frameCaption, const QString& action,
                    const TServiceSettingsReader& settings);

    static QStringList settingsActions();
    static QString recalcPricesAction();
};

// The header's currency or posting price type changed: with a date, a
// currency and a price type the posting prices are worked out again.
void serviceRuleRecalcPostingPrices(TServiceCardData& d, TField& changed);

// Binds the actions to the card, after whatever handlers it already has, and
// makes them available.
void bindServiceSnackActions(TFmInterface* card);

} // namespace zx
