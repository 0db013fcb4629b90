/*
 * Builds the texts and small decisions behind the exchange plan cards: the message envelope, a new
 * plan's bit, the renumbering UPDATE, the XML of a run and the element template. The functions
 * work from their arguments alone; they keep no state between calls and send nothing to a
 * database, so the caller fetches the stored masks and executes the SQL. Trouble is reported in
 * two ways: the mask search raises an error, while the UPDATE builder returns an empty string that
 * must be checked before sending.
 */
#include "tasks/exchange/ExchangePlanRules.h"

#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QXmlStreamWriter>

#include <algorithm>

namespace zx {

QString DefaultExchangeEnvelope()
{
    // The outside system reads the body's closing tag and the root's on one
    // line as well as on two; eleven lines is what it writes itself.
    static const char* const kLines[] = {
        R"(<v8msg:Message xmlns:v8msg="http://exchange.zorvix.ru/messages">)",
        "  <v8msg:Header>",
        "    <v8msg:ExchangePlan>#ExchangePlan#</v8msg:ExchangePlan>",
        "    <v8msg:To>#ToNode#</v8msg:To>",
        "    <v8msg:From>#FromNode#</v8msg:From>",
        "    <v8msg:MessageNo>#MessageNo#</v8msg:MessageNo>",
        "    <v8msg:ReceivedNo>#ReceivedNo#</v8msg:ReceivedNo>",
        "  </v8msg:Header>",
        "  <v8msg:Body>",
        "    #Message#",
        "  </v8msg:Body></v8msg:Message>",
    };
    QStringList lines;
    for (const char* line : kLines)
        lines << QString::fromUtf8(line);
    // CR goes only between lines, so the envelope does not end with one. The #...# marks are left
    // in the text as they are.
    return lines.join(QLatin1Char('\r'));
}

// Returns the text untranslated; both throws below pass it through Translate.
QString ExchangePlanLimitMessage()
{
    return QStringLiteral("Максимальное количество планов обмена равно 63. Для добавления нового плана обмена удалите "
                          "неиспользуемые планы обмена.");
}

// Masks are compared as whole values: with 1, 2 and 8 stored the result is 4, while a stored 0 or
// 3 occupies no bit yet still counts towards the size limit.
qint64 NextExchangePlanMask(const std::vector<qint64>& storedMasks)
{
    if (storedMasks.size() > 63)
        throw Error(Translate(ExchangePlanLimitMessage()));
    // Stops at 62 because bit 63 is the sign of a qint64. With exactly 63 different bits stored,
    // the size check passes and the throw after the loop reports the limit.
    for (int i = 0; i <= 62; ++i) {
        const qint64 bit = qint64(1) << i;
        if (std::find(storedMasks.begin(), storedMasks.end(), bit) == storedMasks.end())
            return bit;
    }
    throw Error(Translate(ExchangePlanLimitMessage()));
}

QString UnloadOrderUpdateSql(TUnloadOrderMove move, const QString& table, qint64 planId, qint64 id, int n)
{
    const QString p = QString::number(planId);
    const QString nText = QString::number(n);
    // x is the new number of the clicked row, y that of the other rows touched, and r selects the
    // rows to touch. First with n = 3 turns 1, 2, 3 into 2, 3, 1.
    QString x, y, r;
    switch (move) {
    case TUnloadOrderMove::First:
        x = QStringLiteral("1");
        y = QStringLiteral("unloadOrderNumber + 1");
        r = QStringLiteral("unloadOrderNumber <= ") + nText;
        break;
    case TUnloadOrderMove::Last:
        // The row count serves as the last number, which relies on a plan's numbers running from 1
        // without gaps. With n = 2 of 4, row 2 becomes 4 while 3 and 4 become 2 and 3.
        x = QStringLiteral("(select count(*) from %1 where exchangePlan_id = %2)").arg(table, p);
        y = QStringLiteral("unloadOrderNumber - 1");
        r = QStringLiteral("unloadOrderNumber >= ") + nText;
        break;
    case TUnloadOrderMove::Increase:
        x = QStringLiteral("unloadOrderNumber + 1");
        y = QStringLiteral("unloadOrderNumber - 1");
        // The exists test keeps the last row in place; without it, row 4 of 4 would become 5 and
        // leave a gap. Otherwise n and n + 1 swap.
        r = QStringLiteral("exists(select * from %1 where exchangePlan_id = %2 and unloadOrderNumber > %3) and "
                           "unloadOrderNumber in (%3, %4)")
                .arg(table, p, nText, QString::number(n + 1));
        break;
    case TUnloadOrderMove::Decrease:
        if (n <= 1)
            return {};
        x = QStringLiteral("unloadOrderNumber - 1");
        y = QStringLiteral("unloadOrderNumber + 1");
        r = QStringLiteral("unloadOrderNumber in (%1, %2)").arg(nText, QString::number(n - 1));
        break;
    }
    // The CASE picks the clicked row by number, not by id, so numbers must be unique within a
    // plan; id serves only the guard. One statement moves all affected rows, each expression
    // reading the numbers as they were before the update.
    return QStringLiteral("update %1 set unloadOrderNumber = case when unloadOrderNumber = %2 then %3 else %4 end "
                          "where exchangePlan_id = %5 and exists(select * from %1 where id = %6 and exchangePlan_id = "
                          "%5 and unloadOrderNumber = %2) and %7")
        .arg(table, nText, x, y, p, QString::number(id), r);
}

namespace {
// A null value leaves the value element out, whereas a pointer to an empty string would still
// write an empty one.
void writeParameter(QXmlStreamWriter& w, const QString& name, const QString& type, const QString* value, bool hidden)
{
    w.writeStartElement(QStringLiteral("parameter"));
    w.writeTextElement(QStringLiteral("name"), name);
    w.writeTextElement(QStringLiteral("type"), type);
    if (hidden)
        w.writeTextElement(QStringLiteral("hidden"), QStringLiteral("true"));
    if (value)
        w.writeTextElement(QStringLiteral("value"), *value);
    w.writeTextElement(QStringLiteral("isExpression"), QStringLiteral("false"));
    w.writeEndElement();
}
} // namespace

TExchangeRunDocuments ExchangeRunDocuments(int unloading, int loading, qint64 planId)
{
    TExchangeRunDocuments docs;
    {
        QXmlStreamWriter w(&docs.definitions);
        w.writeStartElement(QStringLiteral("parameters"));
        // The plan is defined hidden and without a value; its id travels in the second document
        // under the same name, so the two names must stay equal.
        writeParameter(w, QStringLiteral("exchangePlan"), QStringLiteral("modal"), nullptr, true);
        const QString u = QString::number(unloading), l = QString::number(loading);
        // The number is written as given, so a full unloading appears as 2 even though the type is
        // checkBox.
        writeParameter(w, QStringLiteral("unloading"), QStringLiteral("checkBox"), &u, false);
        writeParameter(w, QStringLiteral("loading"), QStringLiteral("checkBox"), &l, false);
        w.writeEndElement();
    }
    {
        QXmlStreamWriter w(&docs.values);
        w.writeStartElement(QStringLiteral("params"));
        w.writeStartElement(QStringLiteral("parameter"));
        w.writeTextElement(QStringLiteral("name"), QStringLiteral("exchangePlan"));
        w.writeTextElement(QStringLiteral("value"), QString::number(planId));
        w.writeEndElement();
        w.writeEndElement();
    }
    return docs;
}

QString ElementTemplateText(const QString& table, const QStringList& fields)
{
    QStringList lines;
    lines << QLatin1Char('<') + table + QLatin1Char('>');
    for (const QString& f : fields) {
        // The bare id needs its own test, since it does not end in _id. So unit_id gives
        // #@unit_id#, and name gives #name#.
        const bool identifier = f.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0
                                || f.compare(QLatin1String("isDeleted"), Qt::CaseInsensitive) == 0
                                || f.endsWith(QLatin1String("_id"), Qt::CaseInsensitive);
        lines << QStringLiteral("  <%1>#%2%1#</%1>").arg(f, identifier ? QStringLiteral("@") : QString());
    }
    lines << QStringLiteral("</") + table + QLatin1Char('>');
    return lines.join(QStringLiteral("\r\n"));
}

// Compares whole names, ignoring case: sync_unload matches, SYNC_UNLOAD_2 does not.
bool IsSystemSyncField(const QString& field)
{
    static const char* const kNames[] = {"ATTACHMENT_COUNT", "SYNC_RELATION", "SYNC_UNLOAD", "SYNC_UPDATER",
                                         "SYS_INS",          "SYS_USER_ID",   "SYS_FURL"};
    for (const char* name : kNames)
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool IsPlainSqlIdentifier(const QString& name)
{
    if (name.isEmpty() || name.size() > 63 || name.at(0).isDigit())
        return false;
    // Spelled-out ASCII ranges keep out letters and digits of other alphabets, which QChar's own
    // letter and digit tests would accept.
    for (const QChar c : name)
        if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_'))
            return false;
    return true;
}

} // namespace zx
