#pragma once

// The card suites of the trade documents: the questions the cards ask are
// answered from a script and kept, and the cards' records are read as their
// users read them.

#include "core/data/FieldAccess.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/forms/fmCard.h"
#include "trade/tests/TradeSuite.h"

#include <QLatin1String>
#include <QString>
#include <QStringList>

namespace zx::test {

class TradeCardSuite : public TradeSuite {
protected:
    // An empty amount reads as 0, as the card shows it.
    static double num(const TDataSet& t, const char* name) { return FieldNumber(t, name); }
    // The texts of the questions asked so far, in order.
    QStringList asked() const
    {
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts << q.text;
        return texts;
    }
    // The action as the card's own toolbar raises it.
    void click(const char* fiName, TfmCard* card, const QString& action)
    {
        TFmActionArgs a{card, QString(), action};
        fi(fiName)->OnActionClick(a);
    }
    QString tableId(const char* table)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(table)));
    }

    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace zx::test
