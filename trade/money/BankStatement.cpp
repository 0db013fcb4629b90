/*
 * Reads a bank statement in the 1C text exchange format, checks that it is whole and consistent,
 * and matches the parties of its payments to known firms and clients. Raw bytes are first decoded
 * by the code page the header names, then the constructor splits the text into document and
 * account sections. Document sections are kept as line offsets into the stored text, and values
 * are looked up from them on demand. The check runs from completeness through single fields to
 * account totals and returns the first fault as a message, or an empty string. Party lookup is
 * separate and works on lists the caller fills beforehand.
 */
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

// Matched as a prefix, since the document's type follows the equals sign. The other marks are
// compared with a whole line.
const QString kSectionStart = QStringLiteral("СекцияДокумент=");
const QString kSectionEnd = QStringLiteral("КонецДокумента");
const QString kAccountStart = QStringLiteral("СекцияРасчСчет");
const QString kAccountEnd = QStringLiteral("КонецРасчСчет");
const QString kEndOfFile = QStringLiteral("КонецФайла");

// Calls line(start, length) for every line of the text; CR, LF and CR LF
// each end one.
template <class Text, class Line>
void forEachLine(const Text& text, Line line)
{
    // Works on raw bytes as well as on decoded text, since CR and LF have the same codes in both
    // code pages. For "a", CR LF, CR LF, "b" the callback gets (0, 1), (3, 0) and (5, 1): empty
    // lines are reported too, which keeps line numbers true.
    const qsizetype n = text.size();
    qsizetype start = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        // The callback returns false to stop the walk early.
        if (!line(start, i - start))
            return;
        // Steps over the LF of a CR LF pair, which would otherwise count as an extra empty line.
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    // A last line without a line end is still reported, while a text that ends in a line end gives
    // no additional empty line.
    if (start < n)
        line(start, n - start);
}

// Covers control characters up to the space, which include the DOS end mark 0x1A, as well as DEL
// and the no-break space.
bool isBlank(QChar c)
{
    return c.unicode() <= 0x20 || c.unicode() == 0x7f || c.unicode() == 0xa0 || c.isSpace();
}

// Returns a view into the same characters without copying, so the result is valid only as long as
// the text behind it.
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

// Accepts ASCII digits alone. QChar::isDigit also takes digits of other scripts, which would break
// the subtraction of '0' in parseKopecks.
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// A value as a message quotes it: a hostile line is not printed whole.
QString quoted(const QString& value)
{
    constexpr int kShown = 40;
    return value.size() > kShown ? value.left(kShown) + QStringLiteral("…") : value;
}

// Sums of a hostile text may be many and large: they stop at a bound no
// real account reaches instead of overflowing.
void addKopecks(qint64& to, qint64 kopecks)
{
    // Both operands are held within 2^60 before they are added, so the sum is at most 2^61 and
    // fits qint64 before the outer clamp brings it back.
    constexpr qint64 kBound = qint64(1) << 60;
    to = std::clamp(to + std::clamp(kopecks, -kBound, kBound), -kBound, kBound);
}

// Kopecks as the file writes a sum: "34000.00".
QString kopecksText(qint64 kopecks)
{
    // The sign is taken off first because integer division would lose it for small sums: -5 gives
    // 0 roubles and 5 kopecks, written as "-0.05".
    const qint64 a = kopecks < 0 ? -kopecks : kopecks;
    return (kopecks < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u'.'
           + QString::number(a % 100).rightJustified(2, u'0');
}

// One key and the largest number of characters its value may have. A rule's position in the table
// below is also its index in checkSections.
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
    // The size is tested before decoding, so an oversized file is refused without building its
    // text.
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
        // Returning false here ends the search, so a payment line that happens to read like the
        // encoding line cannot switch the code page.
        if (ansi.startsWith(kSectionStart, Qt::CaseInsensitive) || oem.startsWith(kSectionStart, Qt::CaseInsensitive))
            return false;
        if (trimmed(ansi) == encodingDos || trimmed(oem) == encodingDos) {
            dos = true;
            return false;
        }
        return true;
    });
    // Without a DOS line in the header the bytes are read as Windows-1251.
    return dos ? fromCp866(bytes) : fromCp1251(bytes);
}

TBankStatement::TBankStatement(QString text) : m_text(std::move(text))
{
    // This limit counts UTF-16 units, not bytes, and applies to text that did not come through
    // DecodeBankStatement as well.
    if (m_text.size() > kMaxBankStatementSize)
        RaiseErrorFmt(QStringLiteral("Текст выписки длиннее % МБ."), {int(kMaxBankStatementSize / (1024 * 1024))});
    // The document section being read. It joins m_sections only when its end line arrives.
    TStatementSection open;
    bool inSection = false;
    // The account section being read, when one is.
    TStatementAccount* account = nullptr;
    // The keys of the account section already read: of repeated keys the
    // first counts, as in a document.
    unsigned seen = 0;
    int lineNo = 0;
    const QStringView all(m_text);
    forEachLine(all, [&](qsizetype start, qsizetype length) {
        ++lineNo;
        const QStringView line = all.mid(start, length);
        const QStringView bare = trimmed(line);
        // A file cut short loses its last line first; blanks and a DOS end
        // mark after it do not count.
        if (!bare.isEmpty())
            m_endOfFile = !inSection && bare == kEndOfFile;
        if (!inSection) {
            if (line.startsWith(kSectionStart, Qt::CaseInsensitive)) {
                inSection = true;
                // A document section ends an account section that was left open, so the document's
                // keys cannot land in the account.
                account = nullptr;
                open.lines.clear();
                open.firstLine = lineNo;
                // The opening line belongs to the section, so its fragment starts with it.
                open.lines.push_back({start, length});
            } else if (bare == kAccountStart) {
                m_accounts.emplace_back();
                // The pointer is taken after emplace_back because growth may move the accounts. It
                // is set anew for each account section and cleared when one ends.
                account = &m_accounts.back();
                account->firstLine = lineNo;
                seen = 0;
            } else if (account) {
                if (bare == kAccountEnd) {
                    account = nullptr;
                    return true;
                }
                const qsizetype eq = line.indexOf(u'=');
                // A line with no equals sign, or with nothing before it, carries no key and is
                // skipped.
                if (eq <= 0)
                    return true;
                const QStringView key = line.left(eq);
                // The bit is set even when the value is empty, so with "ВсегоСписано=" followed by
                // "ВсегоСписано=5.00" the debit stays empty and later counts as not given.
                const auto take = [&](unsigned bit, QString& to) {
                    if (seen & bit)
                        return;
                    seen |= bit;
                    to = trimmed(line.mid(eq + 1)).toString();
                };
                if (key == u"РасчСчет")
                    take(1, account->number);
                else if (key == u"НачальныйОстаток")
                    take(2, account->opening);
                else if (key == u"ВсегоПоступило")
                    take(4, account->credit);
                else if (key == u"ВсегоСписано")
                    take(8, account->debit);
                else if (key == u"КонечныйОстаток")
                    take(16, account->closing);
            }
            return true;
        }
        open.lines.push_back({start, length});
        // Until this exact line is met, everything goes into the open section, including another
        // section's opening line or the end-of-file mark.
        if (line == kSectionEnd) {
            m_sections.push_back(std::move(open));
            // push_back moved the contents out, so the variable is given a fresh value before it
            // is used again.
            open = TStatementSection();
            inSection = false;
        }
        return true;
    });
    // Line numbers start at 1, so a value above zero tells check() that the text ran out inside a
    // section.
    if (inSection)
        m_unclosedLine = open.firstLine;
}

// The result points into m_text and must not outlive the statement.
QStringView TBankStatement::fragment(const TStatementSection& s) const
{
    return QStringView(m_text).mid(s.begin(), s.end() - s.begin());
}

QString TBankStatement::value(const TStatementSection& s, QStringView key) const
{
    const QStringView all(m_text);
    for (const TStatementLine& l : s.lines) {
        // Leaves room for the key and its equals sign, which makes the index below valid. Testing
        // for "=" right after the key keeps "Плательщик" from matching a line "Плательщик1=...".
        if (l.length <= key.size())
            continue;
        const QStringView line = all.mid(l.start, l.length);
        // The first line with the key decides, even if its value is empty. Case matters here, and
        // a caller testing with isEmpty() sees a missing key and an empty value alike.
        if (line[key.size()] == u'=' && line.startsWith(key))
            return trimmed(line.mid(key.size() + 1)).toString();
    }
    return QString();
}

QString TBankStatement::value(const TStatementSection& s, QStringView key, QStringView fallback) const
{
    QString v = value(s, key);
    // The fallback key is read also when the first key is present but empty.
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
    // Digits are checked one by one because toInt would accept a sign, as in "+1".
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9})
        if (!isDigit(text[i]))
            return false;
    const QDate d(text.mid(6, 4).toInt(), text.mid(3, 2).toInt(), text.mid(0, 2).toInt());
    // The shape alone is not enough: "31.02.2024" passes the digit test and is refused here.
    if (!d.isValid())
        return false;
    if (date)
        *date = d;
    return true;
}

// Converts a sum to whole kopecks without floating point, so totals can be compared exactly. With
// negative allowed, "-12.5" goes through 12 and 125 to 1250 and comes out as -1250. Unlike
// parseAmount it accepts zero, since an account's balance or turnover may be zero. The output is
// written only on success.
bool TBankStatement::parseKopecks(QStringView text, bool negative, qint64* kopecks)
{
    const bool minus = negative && text.startsWith(u'-');
    if (minus)
        text = text.mid(1);
    // No more digits than parseAmount takes: the sum stays far inside qint64.
    qsizetype i = 0;
    qint64 v = 0;
    while (i < text.size() && isDigit(text[i])) {
        if (++i > 13)
            return false;
        v = v * 10 + (text[i - 1].unicode() - u'0');
    }
    if (i == 0)
        return false;
    int kopecksShown = 0;
    if (i < text.size()) {
        if (text[i] != u'.')
            return false;
        for (qsizetype k = i + 1; k < text.size(); ++k) {
            if (!isDigit(text[k]) || ++kopecksShown > 2)
                return false;
            v = v * 10 + (text[k].unicode() - u'0');
        }
        if (kopecksShown == 0)
            return false;
    }
    // Pads the missing kopeck digits: "12" becomes 1200 and "12.5" becomes 1250.
    for (; kopecksShown < 2; ++kopecksShown)
        v *= 10;
    if (kopecks)
        *kopecks = minus ? -v : v;
    return true;
}

QString TBankStatement::check() const
{
    // A cut file is refused before its sections are read: what it lost
    // cannot be told from what it kept.
    if (m_unclosedLine > 0)
        return TranslateFmt(QStringLiteral("Выписка не загружена, ничего не создано. Файл выписки неполный: секция "
                                           "документа, начатая в строке %, не закрыта строкой \"КонецДокумента\"."),
                            {m_unclosedLine});
    if (!m_endOfFile)
        return Translate(QStringLiteral("Выписка не загружена, ничего не создано. Файл выписки неполный: он не "
                                        "кончается строкой \"КонецФайла\"."));
    // The totals come second because checkTotals passes over documents whose amount does not
    // parse; by then every section's amount has been verified.
    QString fault = checkSections();
    if (fault.isEmpty())
        fault = checkTotals();
    return fault;
}

QString TBankStatement::checkSections() const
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
    // The hash keys are views of the strings in keys, so that vector must stay unchanged after
    // this. Both are built once and shared by later calls.
    static const QHash<QStringView, int> keyIndex = [] {
        QHash<QStringView, int> index;
        for (int i = 0; i < int(keys.size()); ++i)
            index.insert(QStringView(keys[size_t(i)]), i);
        return index;
    }();
    // These indexes follow the push_back order above: with 20 length rules the amount is at 20,
    // the date at 21 and the debit date at 22. A new length rule shifts them by itself, but a new
    // key after the rules needs its own index.
    const int amountKey = kRules;
    const int dateKey = kRules + 1;
    const int debitKey = kRules + 2;

    const QStringView all(m_text);
    std::vector<QStringView> values(keys.size());
    std::vector<bool> found(keys.size());
    int index = 0;
    for (const TStatementSection& s : m_sections) {
        ++index;
        // The two arrays are reused between sections, so they are cleared first; otherwise a key
        // missing here would show the previous section's value.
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
        // Builds the message from the section's ordinal and its line in the file, both counted
        // from 1, so that the user can find the place.
        const auto fault = [&](int key, const QString& why) {
            return TranslateFmt(QStringLiteral("Выписка не загружена, ничего не создано. Секция документа % "
                                               "(строка %), № \"%\": \"%\" = \"%\" — %."),
                                {index, s.firstLine, quoted(value(s, u"Номер")), keys[size_t(key)],
                                 quoted(values[size_t(key)].toString()), why});
        };
        // Lengths are measured after trimming. A missing key has length 0 and passes, so of all
        // these keys the amount and the date are the required ones: their parsers refuse an empty
        // value.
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

QString TBankStatement::checkTotals() const
{
    const QString refused = Translate(QStringLiteral("Выписка не загружена, ничего не создано."));
    // Per account: the bank's totals over all its account sections (some
    // banks write one a day) and what the documents add up to.
    struct TTotals {
        // Starts true and is combined with every section of the account. One section without the
        // total switches that comparison off, since the bank's sum would then be incomplete.
        bool hasCredit = true;
        bool hasDebit = true;
        qint64 credit = 0;
        qint64 debit = 0;
        qint64 creditDocs = 0;
        qint64 debitDocs = 0;
    };
    QHash<QString, TTotals> totals;
    // Keeps the accounts in the order of the file. QHash has no fixed iteration order, so walking
    // it directly could report a different account first from run to run.
    std::vector<QString> order;
    for (const TStatementAccount& a : m_accounts) {
        // Without its number the section's totals belong to no document.
        if (a.number.isEmpty())
            continue;
        QString fault;
        // An empty or missing total is not checked; a written one must be a sum.
        const auto read = [&](const QString& text, const char16_t* key, bool negative, qint64* kopecks) {
            if (text.isEmpty())
                return false;
            // After the first fault later values are not parsed, so the message names the earliest
            // bad total.
            if (fault.isEmpty() && !parseKopecks(text, negative, kopecks))
                fault = TranslateFmt(QStringLiteral("% Секция счёта (строка %), счёт \"%\": \"%\" = \"%\" — "
                                                    "ожидается число с точкой перед копейками."),
                                     {refused, a.firstLine, quoted(a.number), QString::fromUtf16(key), quoted(text)});
            return fault.isEmpty();
        };
        qint64 opening = 0, credit = 0, debit = 0, closing = 0;
        const bool hasOpening = read(a.opening, u"НачальныйОстаток", true, &opening);
        const bool hasCredit = read(a.credit, u"ВсегоПоступило", false, &credit);
        const bool hasDebit = read(a.debit, u"ВсегоСписано", false, &debit);
        const bool hasClosing = read(a.closing, u"КонечныйОстаток", true, &closing);
        if (!fault.isEmpty())
            return fault;
        // The balance is tested when all four values are given: 1000.00 + 500.00 - 200.00 must be
        // exactly 1300.00. With at most 15 digits in each value the arithmetic cannot overflow.
        if (hasOpening && hasCredit && hasDebit && hasClosing && opening + credit - debit != closing)
            return TranslateFmt(QStringLiteral("% Секция счёта (строка %), счёт \"%\": \"НачальныйОстаток\" % + "
                                               "\"ВсегоПоступило\" % − \"ВсегоСписано\" % = %, а \"КонечныйОстаток\" = %."),
                                {refused, a.firstLine, quoted(a.number), kopecksText(opening), kopecksText(credit),
                                 kopecksText(debit), kopecksText(opening + credit - debit), kopecksText(closing)});
        // Must come before operator[] below, which inserts the account and would make it look
        // already known.
        if (!totals.contains(a.number))
            order.push_back(a.number);
        TTotals& t = totals[a.number];
        t.hasCredit = t.hasCredit && hasCredit;
        t.hasDebit = t.hasDebit && hasDebit;
        addKopecks(t.credit, credit);
        addKopecks(t.debit, debit);
    }
    // With no numbered account section there is nothing to compare, and the statement passes.
    if (totals.isEmpty())
        return QString();
    for (const TStatementSection& s : m_sections) {
        qint64 amount = 0;
        if (!parseKopecks(value(s, u"Сумма"), false, &amount))
            continue;
        // A side may write its account under either key; it counts once.
        const auto add = [&](const char16_t* key, const char16_t* other, qint64 TTotals::*sum) {
            const QString first = value(s, key);
            const QString second = value(s, other);
            // When both keys hold the same number the second is replaced by an empty string, which
            // is skipped below. Two different numbers are each looked up.
            for (const QString& number : {first, second == first ? QString() : second}) {
                // Uses find so that a counterparty's account, which has no section here, does not
                // gain an entry.
                const auto t = number.isEmpty() ? totals.end() : totals.find(number);
                if (t != totals.end())
                    addKopecks((*t).*sum, amount);
            }
        };
        // The payer's side adds to debits and the recipient's to credits, so a transfer between
        // two accounts of the same statement counts once on each.
        add(u"ПлательщикРасчСчет", u"ПлательщикСчет", &TTotals::debitDocs);
        add(u"ПолучательРасчСчет", u"ПолучательСчет", &TTotals::creditDocs);
    }
    for (const QString& number : order) {
        const TTotals& t = totals[number];
        // Compares sums over the whole file: two daily sections with 100.00 and 50.00 received
        // need documents adding up to 150.00.
        if (t.hasCredit && t.creditDocs != t.credit)
            return TranslateFmt(QStringLiteral("% Счёт \"%\": по документам выписки поступило %, а в секции счёта "
                                               "\"ВсегоПоступило\" = %."),
                                {refused, quoted(number), kopecksText(t.creditDocs), kopecksText(t.credit)});
        if (t.hasDebit && t.debitDocs != t.debit)
            return TranslateFmt(QStringLiteral("% Счёт \"%\": по документам выписки списано %, а в секции счёта "
                                               "\"ВсегоСписано\" = %."),
                                {refused, quoted(number), kopecksText(t.debitDocs), kopecksText(t.debit)});
    }
    return QString();
}

// Brings a name to a form that can be compared: legal forms are shortened, quotes dropped and runs
// of spaces joined. Общество с ограниченной ответственностью "Ромашка" becomes ООО Ромашка. Letter
// case is kept, so comparisons have to ignore it themselves.
QString normalizeName(const QString& name)
{
    QString s = name;
    s.replace(QStringLiteral("Общество с ограниченной ответственностью"), QStringLiteral("ООО"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("Закрытое акционерное общество"), QStringLiteral("ЗАО"), Qt::CaseInsensitive);
    s.replace(QStringLiteral("Открытое акционерное общество"), QStringLiteral("ОАО"), Qt::CaseInsensitive);
    QString out;
    out.reserve(s.size());
    // A space is remembered and written only before the next kept character, which removes leading
    // and trailing spaces and joins those on both sides of a dropped quote.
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

// Looks for either grammatical form of the phrase anywhere in the purpose, ignoring case.
bool IsSalaryPayment(const QString& purpose)
{
    return purpose.contains(QStringLiteral("Заработная плата"), Qt::CaseInsensitive)
           || purpose.contains(QStringLiteral("заработной платы"), Qt::CaseInsensitive);
}

// Normalises both names once here, so that a search over many parties need not repeat it. The
// plain name is kept as given for byPlainName.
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

// Goes over the list twice, first for parties not deleted and then for deleted ones, so a deleted
// party is found only when no live one fits. Within a pass the earliest added wins. The pointer
// leads into m_items, and null means no match.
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
    // An empty name must not reach the comparison, because it would equal the empty full name of a
    // party that has none.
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
    // With physicalPersons false, persons are left out even when their INN is equal.
    return find([&](const TBankParty& p) {
        return (physicalPersons || !p.isPhysicalPerson) && p.inn.compare(i, Qt::CaseInsensitive) == 0;
    });
}

// Compares the name as written, apart from outer blanks and case: quotes and legal forms are not
// evened out as in byName.
const TBankParty* TBankParties::byPlainName(const QString& name) const
{
    const QString n = name.trimmed();
    if (n.isEmpty())
        return nullptr;
    return find([&](const TBankParty& p) { return p.name.trimmed().compare(n, Qt::CaseInsensitive) == 0; });
}

// The payer is tried before the recipient, and on each side the name before the INN. The flag is
// true when the firm was found as the payer, so a transfer between two own firms is taken from the
// paying side. No match gives an empty result.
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

// Here the INN goes first, the reverse of the firm search, and physical persons are skipped at
// that step. They can still be found by name in the second step.
const TBankParty* FindStatementClient(const TBankParties& clients, const QString& name, const QString& inn)
{
    if (const TBankParty* c = clients.byInn(inn, false))
        return c;
    return clients.byName(name);
}

} // namespace zx
