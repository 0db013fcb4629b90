#pragma once

#include "service/ServiceCarryOver.h"

#include <QStringList>

#include <vector>

namespace zx {

class TDataSet;
class TField;
class TFmInterface;
class TJValue;

// The rules of the service card's lines: what a changed field of a sales or
// a consumables line brings along on that line. As with the header rules,
// each names the fields that start it, one change may start several, tested
// in the order of their numbers, and a rule's assignments notify the card
// again, so the rules chain. A computed value is written only when it
// differs (serviceLineSet), which is what ends the chains.
using TServiceLineRuleRun = void (*)(TServiceCardData& d, TDataSet& lines, TField& changed);
struct TServiceLineRule {
    int number;
    QStringList fields; // compared without regard to case
    TServiceLineRuleRun run;
};

// The rules of the sales lines ("Продажи") and of the consumables lines
// ("Расходные материалы"), each in the order they are tested.
const std::vector<TServiceLineRule>& serviceSaleRules();
const std::vector<TServiceLineRule>& serviceConsumableRules();

// Runs every rule of the table the changed field starts; calculated fields
// start none.
void runServiceLineRules(const std::vector<TServiceLineRule>& rules, TServiceCardData& d, TDataSet& lines,
                         TField& changed);

// Writes the value into the current line's field only when it differs from
// what the field holds (null against null is no difference); a missing field
// is skipped. True when it wrote.
bool serviceLineSet(TDataSet& lines, const char* name, const TJValue& value);

// Binds both tables to the card's pages, after whatever field-change handler
// the card already has.
void bindServiceLineRules(TFmInterface* card);

} // namespace zx
