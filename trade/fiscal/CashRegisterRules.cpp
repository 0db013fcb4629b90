/*
 * Turns register data into text, numbers and lists without touching a window; the one thing kept
 * between calls is the table of registration rows, built once and never changed. A search answer
 * is parsed into found registers, whose ticked entries later become connection strings. The row
 * table serves the lookup by name and the bit masks, while the test for missing values keeps its
 * own list of names. Row values come in through a callback, so nothing here depends on where they
 * are held.
 */
#include "trade/fiscal/CashRegisterRules.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Hashes.h"
#include "core/text/Translate.h"

#include <QChar>
#include <QList>
#include <QStringView>

#include <cstdint>
#include <initializer_list>
#include <utility>

namespace zx {

namespace {

// Only ASCII 0 to 9 pass, where QChar::isDigit would also take digits of other scripts. An empty
// text fails, so a text that passes can go to toInt once its length is bounded.
bool allDigits(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (const QChar ch : text)
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9'))
            return false;
    return true;
}

// A refused line is named, shortened: it came from the server and may be anything.
[[noreturn]] void refuseFoundLine(const QString& line)
{
    constexpr int kShown = 80;
    const QString shown = line.size() > kShown ? line.left(kShown) + QStringLiteral("…") : line;
    throw Error(TranslateFmt(QStringLiteral("Неверная строка результата поиска ККТ: «%»."), {shown}));
}

using K = TCashRegistrationRowKind;

} // namespace

QString CashRegisterMacAddress(const QString& worksNumber)
{
    const QString number = worksNumber.trimmed();
    // A number of exactly six characters is refused too, so at least one character stands before
    // the digits used.
    if (number.size() <= 6)
        return QString();
    const QStringView last = QStringView(number).right(6);
    // A number ending in letters has no MAC of its own.
    if (!allDigits(last))
        return QString();
    // Six decimal digits reach 999999 at most, F423F in hexadecimal, so six places are enough and
    // the first is always 0. A factory number ending in 123456 gives 01E240 and so
    // C2:A9:EA:01:E2:40.
    const QString hex = QStringLiteral("%1").arg(last.toInt(), 6, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("C2:A9:EA:") + hex.mid(0, 2) + u':' + hex.mid(2, 2) + u':' + hex.mid(4, 2);
}

bool IsFnClosingRefusedFirmware(const QString& configVersion)
{
    return configVersion.startsWith(QLatin1String("1.0.23")) || configVersion.startsWith(QLatin1String("1.0.24"));
}

QString TFoundCashRegister::connection() const
{
    // The code goes in, not the model, which may be a translated caption. Code terminal-fa on port
    // 7 gives terminal-fa:com:7.
    return code + QStringLiteral(":com:") + QString::number(comPort);
}

// One bad line discards the whole answer, the good lines before it included. The line
// terminal-fa:x:7:001234 becomes port 7 and factory number 001234, which stays text and so keeps
// its zeros.
std::vector<TFoundCashRegister> ParseFoundCashRegisters(const QString& answer)
{
    std::vector<TFoundCashRegister> found;
    for (QStringView line : QStringView(answer).split(QLatin1Char('\r'))) {
        // Trimming also removes the LF that a CR LF ending leaves at the start of the next line.
        line = line.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QStringView> parts = line.split(QLatin1Char(':'));
        // Parts after the fourth are ignored, so a longer line is still taken.
        if (parts.size() < 4)
            refuseFoundLine(line.toString());
        const QStringView port = parts[2];
        // The length is tested before toInt, so the conversion cannot overflow; 00080 passes and
        // is read as 80.
        if (!allDigits(port) || port.size() > 5 || port.toInt() < 1 || port.toInt() > 65535)
            refuseFoundLine(line.toString());
        if (parts[0].size() > kFoundCodeLength || parts[3].size() > kFoundWorksNumberLength)
            refuseFoundLine(line.toString());
        TFoundCashRegister r;
        // Counted from the registers already taken, so skipped empty lines leave no gaps.
        r.id = int(found.size()) + 1;
        r.code = parts[0].toString();
        r.comPort = port.toInt();
        r.worksNumber = parts[3].toString();
        r.model = r.code.compare(QLatin1String("terminal-fa"), Qt::CaseInsensitive) == 0
                      ? Translate(QStringLiteral("Терминал-ФА"))
                      : r.code;
        found.push_back(r);
    }
    return found;
}

QStringList CheckedCashRegisterConnections(const std::vector<TFoundCashRegister>& found)
{
    QStringList connections;
    for (const TFoundCashRegister& r : found)
        if (r.checked)
            connections << r.connection();
    return connections;
}

QString MakeCashRegistrationNumber(qint64 cashRegisterId, const QString& inn, const QString& worksNumber)
{
    const QString a = QString::number(cashRegisterId).rightJustified(10, QLatin1Char('0'));
    const QString b = inn.trimmed().rightJustified(12, QLatin1Char('0'));
    const QString c = worksNumber.trimmed().rightJustified(20, QLatin1Char('0'));
    // The padded values are summed, so the register's id, the INN and the factory number each
    // start at a fixed place, and spaces around the last two do not change the result.
    const std::uint16_t k = CalcCRC16CCITT(toCp1251(a + b + c));
    // The checksum is at most 65535, five digits, so the first of the six is always 0. Id 42 gives
    // 0000000042 and then those six, sixteen characters in all.
    return a + QString::number(k).rightJustified(6, QLatin1Char('0'));
}

const std::vector<TCashRegistrationRow>& CashRegistrationRows()
{
    // Built on the first call and const from then on, so pointers to its rows stay valid for
    // callers that keep them.
    static const std::vector<TCashRegistrationRow> rows = [] {
        std::vector<TCashRegistrationRow> r = {
            {"c_reg_type", "Тип регистрации", K::Choice, 0, nullptr, false},
            {"c_reg_rewrite_reason", "Причина перерегистрации", K::Choice, 0, nullptr, false},
            {"c_regNumber", "Регистрационный номер ККТ", K::Text, 20, nullptr, false},
            {"Организация", "Организация", K::Category, 0, nullptr, false},
            {"c_reg_firm", "Наименование", K::Text, 128, "Организация", true},
            {"c_inn", "ИНН", K::Text, 12, "Организация", true},
            {"c_reg_address", "Адрес расчётов", K::Text, 164, "Организация", false},
            {"c_reg_location", "Место расчётов", K::Text, 64, "Организация", false},
            {"c_reg_fio", "ФИО уполномоченного лица", K::Text, 64, "Организация", false},
            {"c_reg_device_sn", "Номер автоматического устройства расчетов", K::Text, 21, "Организация", false},
            {"ОФД", "ОФД", K::Category, 0, nullptr, false},
            {"c_reg_ofd", "Наименование", K::Text, 64, "ОФД", true},
            {"c_reg_ofd_inn", "ИНН", K::Text, 12, "ОФД", true},
            {"c_reg_sender_mail", "E-mail отправителя чеков", K::Text, 64, "ОФД", false},
            {"Система налогообложения", "Система налогообложения", K::Category, 0, nullptr, false},
        };
        // The number ending each name is the bit CashRegistrationMask sets for it, so renumbering
        // a row changes the mask, while reordering rows does not.
        const auto checks = [&](const char* category, std::initializer_list<std::pair<const char*, const char*>> list) {
            for (const auto& [name, caption] : list)
                r.push_back({name, caption, K::Check, 0, category, false});
        };
        checks("Система налогообложения", {{"c_taxationMode_0", "Общая"},
                                           {"c_taxationMode_1", "Упрощенная (доход)"},
                                           {"c_taxationMode_2", "Упрощенная (доход минус расход)"},
                                           {"c_taxationMode_3", "ЕНВД"},
                                           {"c_taxationMode_4", "Единый сельскохозяйственный налог"},
                                           {"c_taxationMode_5", "Патентная система"}});
        r.push_back({"Режим работы ККТ", "Режим работы ККТ", K::Category, 0, nullptr, false});
        checks("Режим работы ККТ", {{"c_mode_0", "Шифрование"},
                                    {"c_mode_1", "Автономный режим"},
                                    {"c_mode_2", "Автоматический режим"},
                                    {"c_mode_3", "Применение в сфере услуг"},
                                    {"c_mode_4", "БСО"},
                                    {"c_mode_5", "ККТ для Интернет"}});
        r.push_back({"Признак платёжного агента", "Признак платёжного агента", K::Category, 0, nullptr, false});
        checks("Признак платёжного агента", {{"c_paymentAgent_0", "Банковский платёжный агент"},
                                             {"c_paymentAgent_1", "Банковский платёжный субагент"},
                                             {"c_paymentAgent_2", "Платёжный агент"},
                                             {"c_paymentAgent_3", "Платёжный субагент"},
                                             {"c_paymentAgent_4", "Поверенный"},
                                             {"c_paymentAgent_5", "Комиссионер"},
                                             {"c_paymentAgent_6", "Агент"}});
        return r;
    }();
    return rows;
}

const TCashRegistrationRow* FindCashRegistrationRow(const QString& name)
{
    // Category rows are passed over: they are headings, and a name equal to one of them finds
    // nothing.
    for (const TCashRegistrationRow& row : CashRegistrationRows())
        if (row.kind != K::Category && name.compare(QString::fromUtf8(row.name), Qt::CaseInsensitive) == 0)
            return &row;
    return nullptr;
}

QString CashRegistrationRowFullCaption(const TCashRegistrationRow& row)
{
    const QString caption = Translate(QString::fromUtf8(row.caption));
    if (!row.category)
        return caption;
    // Наименование and ИНН each occur under two categories, so the category is what tells such
    // rows apart in a message.
    return Translate(QString::fromUtf8(row.category)) + u'.' + caption;
}

QString FirstMissingCashRegistrationRow(const std::function<QString(const QString& rowName)>& textOf)
{
    // The type is read ahead of the loop because it decides whether the reason is required. An
    // empty type counts as no reregistration, but it is the first row tested and so is reported
    // itself.
    const QString type = textOf(QStringLiteral("c_reg_type")).trimmed();
    const bool reregistration = type == QLatin1String("1") || type == QLatin1String("2");
    for (const char* name : {"c_reg_type", "c_reg_rewrite_reason", "c_regNumber", "c_reg_firm", "c_inn", "c_reg_fio",
                             "c_reg_ofd", "c_reg_ofd_inn", "c_reg_sender_mail"}) {
        const QString row = QLatin1String(name);
        if (row == QLatin1String("c_reg_rewrite_reason") && !reregistration)
            continue;
        if (textOf(row).trimmed().isEmpty())
            return row;
    }
    return QString();
}

// The prefix must include the last underscore: with c_mode_ the rest of the name is a plain
// number, with c_mode it would be _0, which does not convert, and the mask would stay 0. Ticked
// rows c_mode_0 and c_mode_2 give 1 + 4 = 5.
int CashRegistrationMask(const QString& prefix, const std::function<QString(const QString& rowName)>& textOf)
{
    int mask = 0;
    for (const TCashRegistrationRow& row : CashRegistrationRows()) {
        const QString name = QString::fromUtf8(row.name);
        if (row.kind != K::Check || !name.startsWith(prefix))
            continue;
        bool ok = false;
        const int bit = name.mid(prefix.size()).toInt(&ok);
        // Bit 31 is kept out because it is the sign bit of a 32-bit int.
        if (ok && bit >= 0 && bit < 31 && textOf(name).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
            mask |= 1 << bit;
    }
    return mask;
}

} // namespace zx
