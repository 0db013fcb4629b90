#include "trade/money/BankStatement.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

namespace zx {

namespace {

const QString kSectionStart = QStringLiteral("СекцияДокумент=");
const QString kSectionEnd = QStringLiteral("КонецДокумента");

// Calls line(start, length) for every line of the text; CR, LF and CR LF
// each end one.
template <class Text, class Line>
void forEachLine(const Text& text, Line line)
{
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        if (!line(start, i - start))
            return;
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        line(start, n - start);
}

bool isBlank(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.unicode() == 0xa0 || c.isSpace();
}

QStringView trimmed(QStringView s)
{
    qsizetype b = 0;
    qsizetype e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A value as a message quotes it: a hostile line is not printed whole.
QString quoted(const QString& value)
{
    constexpr int kShown = 40;
    return value.size() > kShown ? value.left(kShown) + QStringLiteral("…") : value;
}

struct TLengthRule {
    const char16_t* key;
    int length;
};

// The columns the values go to: the accounts, the bank's and the
// counterparty's codes, the names and the purpose.
constexpr TLengthRule kLengths[] = {
    {u"Номер", 30},
    {u"Плательщик", 200},           {u"Плательщик1", 200},
    {u"ПлательщикИНН", 12},         {u"ПлательщикКПП", 9},
    {u"ПлательщикРасчСчет", 20},    {u"ПлательщикСчет", 20},
    {u"ПлательщикБИК", 9},          {u"ПлательщикБанк1", 200},
    {u"ПлательщикКорсчет", 20},
    {u"Получатель", 200},           {u"Получатель1", 200},
    {u"ПолучательИНН", 12},         {u"ПолучательКПП", 9},
    {u"ПолучательРасчСчет", 20},    {u"ПолучательСчет", 20},
    {u"ПолучательБИК", 9},          {u"ПолучательБанк1", 200},
    {u"ПолучательКорсчет", 20},
    {u"НазначениеПлатежа", 1000},
};

} // namespace

QString DecodeBankStatement(QByteArrayView bytes)
{
    if (bytes.size() > kMaxBankStatementSize)
        RaiseErrorFmt(QStringLiteral("Файл выписки больше % МБ."), {int(kMaxBankStatementSize / (1024 * 1024))});
    // The header names the code page in the code page it names, so each of
    // its lines is read both ways; the header ends at the first section.
    bool dos = false;
    const QString encodingDos = QStringLiteral("Кодировка=DOS");
    forEachLine(bytes, [&](qsizetype start, qsizetype length) {
        const QByteArrayView line = bytes.sliced(start, length);
        const QString ansi = fromCp1251(line);
        const QString oem = fromCp866(line);
        if (ansi.startsWith(kSectionStart, Qt::CaseInsensitive) || oem.startsWith(kSectionStart, Qt::CaseInsensitive))
            return false;
        if (trimmed(ansi) == encodingDos || trimmed(oem) == encodingDos) {
            dos = true;
            return false;
        }
        return true;
    });
    return dos ? fromCp866(bytes) : fromCp1251(bytes);
}

TBankStatement::TBankStatement(QString text) : m_text(std::move(text))
{
    if (m_text.size() > kMaxBankStatementSize)
        RaiseErrorFmt(QStringLiteral("Текст выписки длиннее % МБ."), {int(kMaxBankStatementSize / (1024 * 1024))});
    TStatementSection open;
    bool inSection = false;
    int lineNo = 0;
    const QStringView all(m_text);
    forEachLine(all, [&](qsizetype start, qsizetype length) {
        ++lineNo;
        const QStringView line = all.mid(start, length);
        if (!inSection) {
            if (line.startsWith(kSectionStart, Qt::CaseInsensitive)) {
                inSection = true;
                open.lines.clear();
                open.firstLine = lineNo;
                open.lines.push_back({start, length});
            }
            return true;
        }
        open.lines.push_back({start, length});
        if (line == kSectionEnd) {
            m_sections.push_back(std::move(open));
            open = TStatementSection();
            inSection = false;
        }
        return true;
    });
}

QStringView TBankStatement::fragment(const TStatementSection& s) const
{
    return QStringView(m_text).mid(s.begin(), s.end() - s.begin());
}

QString TBankStatement::value(const TStatementSection& s, QStringView key) const
{
    const QStringView all(m_text);
    for (const TStatementLine& l : s.lines) {
        if (l.length <= key.size())
            continue;
        const QStringView line = all.mid(l.start, l.length);
        if (line[key.size()] == u'=' && line.startsWith(key))
            return trimmed(line.mid(key.size() + 1)).toString();
    }
    return QString();
}

QString TBankStatement::value(const TStatementSection& s, QStringView key, QStringView fallback) const
{
    QString v = value(s, key);
    return v.isEmpty() ? value(s, fallback) : v;
}

bool TBankStatement::parseAmount(QStringView text, double* amount)
{
    // Up to 13 digits of roubles and 2 of kopecks: what an amount column holds.
    qsizetype i = 0;
    while (i < text.size() && isDigit(text[i]))
        ++i;
    if (i == 0 || i > 13)
        return false;
    if (i < text.size()) {
        if (text[i] != u'.')
            return false;
        const qsizetype kopecks = text.size() - i - 1;
        if (kopecks < 1 || kopecks > 2)
            return false;
        for (qsizetype k = i + 1; k < text.size(); ++k)
            if (!isDigit(text[k]))
                return false;
    }
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !(v > 0))
        return false;
    if (amount)
        *amount = v;
    return true;
}

bool TBankStatement::parseDate(QStringView text, QDate* date)
{
    if (text.size() != 10 || text[2] != u'.' || text[5] != u'.')
        return false;
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigit(text[i]))
            return false;
    const QDate d(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.mid(0, 2).toInt());
    if (!d.isValid())
        return false;
    if (date)
        *date = d;
    return true;
}

QString TBankStatement::check() const
{
    // Every key the check reads, found in one pass over a section's lines:
    // the lengths' keys, then the amount and the two dates.
    constexpr int kRules = int(std::size(kLengths));
    static const std::vector<QString> keys = [] {
        std::vector<QString> k;
        for (const TLengthRule& rule : kLengths)
            k.push_back(QString::fromUtf16(rule.key));
        k.push_back(QStringLiteral("Сумма"));
        k.push_back(QStringLiteral("Дата"));
        k.push_back(QStringLiteral("ДатаСписано"));
        return k;
    }();
    static const QHash<QStringView, int> keyIndex = [] {
        QHash<QStringView, int> index;
        for (int i = 0; i < int(keys.size()); ++i)
            index.insert(QStringView(keys[size_t(i)]), i);
        return index;
    }();
    const int amountKey = kRules;
    const int dateKey = kRules + 1;
    const int debitKey = kRules + 2;

    const QStringView all(m_text);
    std::vector<QStringView> values(keys.size());
    std::vector<bool> found(keys.size());
    int index = 0;
    for (const TStatementSection& s : m_sections) {
        ++index;
        std::fill(values.begin(), values.end(), QStringView());
        std::fill(found.begin(), found.end(), false);
        for (const TStatementLine& l : s.lines) {
            const QStringView line = all.mid(l.start, l.length);
            const qsizetype eq = line.indexOf(u'=');
            if (eq <= 0)
                continue;
            const auto k = keyIndex.constFind(line.left(eq));
            // Of repeated keys the first counts, as the load reads them.
            if (k == keyIndex.constEnd() || found[size_t(*k)])
                continue;
            found[size_t(*k)] = true;
            values[size_t(*k)] = trimmed(line.mid(eq + 1));
        }
        const auto fault = [&](int key, const QString& why) {
            return TranslateFmt(QStringLiteral("Выписка не загружена, ничего не создано. Секция документа % "
                                               "(строка %), № \"%\": \"%\" = \"%\" — %."),
                                {index, s.firstLine, quoted(value(s, u"Номер")), keys[size_t(key)],
                                 quoted(values[size_t(key)].toString()), why});
        };
        for (int i = 0; i < kRules; ++i)
            if (values[size_t(i)].size() > kLengths[i].length)
                return fault(i, TranslateFmt(QStringLiteral("длиннее % символов"), {kLengths[i].length}));
        if (!parseAmount(values[size_t(amountKey)], nullptr))
            return fault(amountKey, Translate(QStringLiteral("ожидается положительное число с точкой перед копейками")));
        if (!parseDate(values[size_t(dateKey)], nullptr))
            return fault(dateKey, Translate(QStringLiteral("ожидается дата вида ДД.ММ.ГГГГ")));
        // A debit date is not in every payment.
        if (!values[size_t(debitKey)].isEmpty() && !parseDate(values[size_t(debitKey)], nullptr))
            return fault(debitKey, Translate(QStringLiteral("ожидается дата вида ДД.ММ.ГГГГ")));
    }
    return QString();
}

QString normalizeName(const QString& name)
{
    QString s = name;
    s.replace(QStringLiteral("Общество с ограниченной ответственностью"), QStringLiteral("ООО"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("Закрытое акционерное общество"), QStringLiteral("ЗАО"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("Открытое акционерное общество"), QStringLiteral("ОАО"), Qt::CaseInsensitive);
    QString out;
    out.reserve(s.size());
    bool blank = false;
    for (QChar c : std::as_const(s)) {
        if (c == u'"' || c == u'\'' || c == u'«' || c == u'»')
            continue;
        if (c.isSpace()) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += u' ';
        blank = false;
        out += c;
    }
    return out;
}

bool IsSalaryPayment(const QString& purpose)
{
    return purpose.contains(QStringLiteral("Заработная плата"), Qt::CaseInsensitive)
           || purpose.contains(QStringLiteral("заработной платы"), Qt::CaseInsensitive);
}

void TBankParties::add(qint64 id, const QString& name, const QString& fullName, const QString& inn,
                       bool isPhysicalPerson, bool isDeleted)
{
    TBankParty p;
    p.id = id;
    p.name = name;
    p.inn = inn.trimmed();
    p.shortName = normalizeName(name);
    p.shortFullName = normalizeName(fullName);
    p.isPhysicalPerson = isPhysicalPerson;
    p.isDeleted = isDeleted;
    m_items.push_back(std::move(p));
}

template <class Test>
const TBankParty* TBankParties::find(Test test) const
{
    for (bool deleted : {false, true})
        for (const TBankParty& p : m_items)
            if (p.isDeleted == deleted && test(p))
                return &p;
    return nullptr;
}

const TBankParty* TBankParties::byName(const QString& name) const
{
    const QString n = normalizeName(name);
    if (n.isEmpty())
        return nullptr;
    return find([&](const TBankParty& p) {
        return p.shortName.compare(n, Qt::CaseInsensitive) == 0 || p.shortFullName.compare(n, Qt::CaseInsensitive) == 0;
    });
}

const TBankParty* TBankParties::byInn(const QString& inn, bool physicalPersons) const
{
    const QString i = inn.trimmed();
    if (i.isEmpty())
        return nullptr;
    return find([&](const TBankParty& p) {
        return (physicalPersons || !p.isPhysicalPerson) && p.inn.compare(i, Qt::CaseInsensitive) == 0;
    });
}

const TBankParty* TBankParties::byPlainName(const QString& name) const
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return nullptr;
    return find([&](const TBankParty& p) { return p.name.trimmed().compare(n, Qt::CaseInsensitive) == 0; });
}

TFirmMatch FindStatementFirm(const TBankParties& firms, const QString& payer, const QString& payerInn,
                             const QString& receiver, const QString& receiverInn)
{
    if (const TBankParty* f = firms.byName(payer))
        return {f, true};
    if (const TBankParty* f = firms.byInn(payerInn, true))
        return {f, true};
    if (const TBankParty* f = firms.byName(receiver))
        return {f, false};
    if (const TBankParty* f = firms.byInn(receiverInn, true))
        return {f, false};
    return {};
}

const TBankParty* FindStatementClient(const TBankParties& clients, const QString& name, const QString& inn)
{
    if (const TBankParty* c = clients.byInn(inn, false))
        return c;
    return clients.byName(name);
}

} // namespace zx
