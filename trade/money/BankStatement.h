#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QString>
#include <QStringView>

#include <vector>

namespace zx {

// A bank statement in the client-bank exchange text: key=value lines, the
// payments in sections from "СекцияДокумент=..." to "КонецДокумента". No
// widgets and no server here: the workspace that loads a statement, its
// tests and the fuzz target read statements through this unit alone.

// Texts beyond this are refused before they are split: a statement of a
// year of a busy account is a few megabytes.
constexpr qsizetype kMaxBankStatementSize = 64 * 1024 * 1024;

// The file's bytes as text: Windows-1251, or 866 when the header before the
// first section says "Кодировка=DOS". Raises for more than
// kMaxBankStatementSize bytes.
QString DecodeBankStatement(QByteArrayView bytes);

// One line of the text: where it starts and how long it is, without its end.
struct TStatementLine {
    qsizetype start = 0;
    qsizetype length = 0;
};

// One document section: its lines, from the opening line to "КонецДокумента"
// inclusive, and the line number (1-based) of its first line in the text.
struct TStatementSection {
    std::vector<TStatementLine> lines;
    int firstLine = 0;
    // Offsets of the fragment in the text: the first character of the
    // opening line up to the end of the closing line.
    qsizetype begin() const { return lines.front().start; }
    qsizetype end() const { return lines.back().start + lines.back().length; }
};

// One account section, "СекцияРасчСчет" to "КонецРасчСчет": the bank's own
// totals of one account over the statement's period, as written.
struct TStatementAccount {
    int firstLine = 0;
    QString number;
    QString opening;
    QString credit;
    QString debit;
    QString closing;
};

class TBankStatement {
public:
    // Splits the text at CR, LF or CR LF and collects the sections; a section
    // not closed before the end is dropped (check() refuses such a text), a
    // nested opening line is an ordinary line and lines outside sections are
    // read only for the account sections and the end of the file. Raises for
    // a text over kMaxBankStatementSize characters.
    explicit TBankStatement(QString text);

    const QString& text() const { return m_text; }
    const std::vector<TStatementSection>& sections() const { return m_sections; }
    const std::vector<TStatementAccount>& accounts() const { return m_accounts; }
    // The last line that is not blank is "КонецФайла", outside any section.
    bool endsWithEndOfFile() const { return m_endOfFile; }
    // The line (1-based) that opened a document section the text never
    // closes; 0 when every section is closed.
    int unclosedSectionLine() const { return m_unclosedLine; }

    // The section's lines as they stand in the text.
    QStringView fragment(const TStatementSection& s) const;
    // The rest of the first line that begins with key + "=" (case-sensitive),
    // trimmed of blanks and control characters; empty when no line has it.
    QString value(const TStatementSection& s, QStringView key) const;
    // The value of key, else that of fallback when key's is empty.
    QString value(const TStatementSection& s, QStringView key, QStringView fallback) const;

    // The first fault that refuses the statement whole, checked before
    // anything is made: a text cut short (no "КонецФайла" at its end, or a
    // document section left open); in a section, an amount that is not a
    // positive number with "." decimals, a date that is not dd.MM.yyyy, a
    // value longer than the column it goes to; for an account the file
    // carries, documents that do not add up to the account section's totals,
    // or totals that do not add up to its closing balance. Empty when the
    // statement is sound; else one message naming the place and the values.
    QString check() const;

    // The amount of a checked section ("1500.50" is 1500.5).
    static bool parseAmount(QStringView text, double* amount);
    // A date of the format: dd.MM.yyyy whatever the user's locale.
    static bool parseDate(QStringView text, QDate* date);
    // A sum in kopecks, counted without rounding: digits, then "." and one
    // or two digits; a leading "-" only when negative is allowed (a
    // balance may be overdrawn). "1500.5" is 150050.
    static bool parseKopecks(QStringView text, bool negative, qint64* kopecks);

private:
    QString checkSections() const;
    QString checkTotals() const;

    QString m_text;
    std::vector<TStatementSection> m_sections;
    std::vector<TStatementAccount> m_accounts;
    bool m_endOfFile = false;
    int m_unclosedLine = 0;
};

// A statement's or a directory's name made comparable: the long forms of the
// company kinds shortened ("Общество с ограниченной ответственностью" is
// "ООО"), quotes, apostrophes and « » removed, every run of blanks one blank,
// the ends trimmed. Compared without regard to case.
QString normalizeName(const QString& name);

// "Заработная плата" or "заработной платы" anywhere in the purpose, any case.
bool IsSalaryPayment(const QString& purpose);

// A firm, client or employee as the load searches them, names normalised
// once when the set is read.
struct TBankParty {
    qint64 id = 0;
    QString name;
    QString inn;
    QString shortName;
    QString shortFullName;
    bool isPhysicalPerson = false;
    bool isDeleted = false;
};

// A reference set searched live records first, each group in the order read,
// so that a record marked deleted never wins over its live twin.
class TBankParties {
public:
    // Adds one as read: name and full name are normalised here.
    void add(qint64 id, const QString& name, const QString& fullName, const QString& inn, bool isPhysicalPerson,
             bool isDeleted);
    const std::vector<TBankParty>& items() const { return m_items; }
    bool empty() const { return m_items.empty(); }

    // The first whose short name or short full name equals the normalised
    // name; null for an empty one.
    const TBankParty* byName(const QString& name) const;
    // The first whose INN equals inn without regard to case; null for an
    // empty inn. Physical persons only when asked.
    const TBankParty* byInn(const QString& inn, bool physicalPersons) const;
    // The first whose trimmed name equals name without regard to case.
    const TBankParty* byPlainName(const QString& name) const;

private:
    template <class Test>
    const TBankParty* find(Test test) const;
    std::vector<TBankParty> m_items;
};

// Which firm the statement names and on which side.
struct TFirmMatch {
    const TBankParty* firm = nullptr;
    // The firm pays: an outgoing payment.
    bool outgoing = false;
};

// The payer's name, then the payer's INN, then the receiver's name, then the
// receiver's INN; the first that finds a firm decides. An empty INN finds
// nothing.
TFirmMatch FindStatementFirm(const TBankParties& firms, const QString& payer, const QString& payerInn,
                             const QString& receiver, const QString& receiverInn);

// A client that is not a physical person by INN, else any client by
// normalised name.
const TBankParty* FindStatementClient(const TBankParties& clients, const QString& name, const QString& inn);

} // namespace zx
