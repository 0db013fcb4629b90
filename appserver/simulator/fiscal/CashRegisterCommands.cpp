#include "appserver/simulator/fiscal/CashRegisterCommands.h"

#include "appserver/base/RequestFailure.h"
#include "appserver/simulator/SimulatorRows.h"
#include "core/text/CodePage.h"

#include <QByteArrayView>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>
#include <cstdint>

namespace zx {

using namespace sim;

namespace {

// The fiscal sign a register computes over its document; any stable number
// above 32 bits will do for the client.
qint64 fiscalSign(int cashRegisterId, int fiscalDocNumber)
{
    return 5000000000LL + (qint64(fiscalDocNumber) * 2654435761LL + cashRegisterId) % 1000000000LL;
}

struct TCashRegisterRow {
    int id = 0;
    QString fnSerialNo;
    QString registrationNumber;
    int fiscalDocNumber = 0;
    int checkNumber = 0;
};

const char* const kCashRegisterColumns =
    "select id, fnSerialNo, registrationNumber, fiscalDocNumber, checkNumber, isArchiveClosed from tbSimCashRegister ";

TCashRegisterRow cashRegisterOf(const TFbRow& r, bool fiscal)
{
    if (fiscal && r[5].toInt() != 0)
        refuse(QStringLiteral("Архив фискального накопителя кассы %1 закрыт.").arg(r[0].toInt()));
    return {r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toInt(), r[4].toInt()};
}

// fiscal: the register is to make a fiscal document, which a closed archive
// no longer allows.
TCashRegisterRow loadCashRegister(TFbTransaction& tr, int id, bool fiscal)
{
    const std::vector<TFbRow> rows =
        tr.database().select(tr, QByteArray(kCashRegisterColumns) + "where id = ?", {I(id)});
    if (rows.empty())
        refuse(QStringLiteral("Касса %1 не найдена.").arg(id));
    return cashRegisterOf(rows.front(), fiscal);
}

// Counts one more fiscal document (and receipt) on the register.
TCashRegisterRow nextFiscalDocument(TFbTransaction& tr, TCashRegisterRow r, bool receipt)
{
    ++r.fiscalDocNumber;
    if (receipt)
        ++r.checkNumber;
    tr.database().execute(tr, "update tbSimCashRegister set fiscalDocNumber = ?, checkNumber = ? where id = ?",
                          {I(r.fiscalDocNumber), I(r.checkNumber), I(r.id)});
    return r;
}

int insertCheck(TFbTransaction& tr, int cashRegisterId, const TJValue& vmId, bool correction, double cash,
                double cashless, const QString& positions, int fiscalDocNumber)
{
    auto st = tr.database().prepare(
        tr, "insert into tbSimCheck (cashRegister_id, vm_id, isCorrection, checkTime, cashAmount, cashlessAmount, "
            "positions, fiscalDocNumber) values (?, ?, ?, current_timestamp, ?, ?, ?, ?) returning id");
    TFbRow out;
    st->execute(tr, {I(cashRegisterId), vmId, I(correction ? 1 : 0), D(cash), D(cashless), S(positions),
                     I(fiscalDocNumber)},
                &out);
    return out.empty() ? 0 : out[0].toInt();
}

bool isInn(const QString& inn)
{
    static const QRegularExpression re(QStringLiteral("^(\\d{10}|\\d{12})$"));
    return re.match(inn).hasMatch();
}

bool isIpAddress(const QString& text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& p : parts) {
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255 || p.isEmpty() || p.size() > 3)
            return false;
    }
    return true;
}

} // namespace

std::vector<TJValue> TCashRegisterCommands::findCashRegisters(const TKernelCall& c)
{
    std::vector<TJValue> found;
    for (const TFbRow& r : c.db().select(c.tr,
                                     "select connection, serialNo from tbSimCashRegister where cashServer_id = ? "
                                     "order by id",
                                     {I(c.i(0))}))
        found.push_back(S(r[0].toString() + QLatin1Char(':') + r[1].toString()));
    for (const TFbRow& r : c.db().select(
             c.tr, "select connection from tbSimCashServerConnection where cashServer_id = ? order by id", {I(c.i(0))}))
        found.push_back(S(r[0].toString()));
    return found;
}

std::vector<TJValue> TCashRegisterCommands::addCashServerConnections(const TKernelCall& c)
{
    for (size_t n = 1; n < c.p.size(); ++n) {
        if (c.s(n).trimmed().isEmpty())
            refuse(QStringLiteral("Пустое подключение."));
        c.db().execute(c.tr, "insert into tbSimCashServerConnection (cashServer_id, connection) values (?, ?)",
                   {I(c.i(0)), S(c.s(n))});
    }
    return {};
}

std::vector<TJValue> TCashRegisterCommands::setCashRegisterOfd(const TKernelCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    if (c.i(3) <= 0 || c.i(3) > 65535)
        refuse(QStringLiteral("Неверный порт ОФД: %1").arg(c.i(3)));
    if (!c.s(2).isEmpty() && !isIpAddress(c.s(2)))
        refuse(QStringLiteral("Неверный адрес ОФД: %1").arg(c.s(2)));
    c.db().execute(c.tr,
               "update tbSimCashRegister set ofdHost = ?, ofdIpAddress = ?, ofdPort = ?, ofdPeriod = ? "
               "where id = ?",
               {S(c.s(1)), S(c.s(2)), I(c.i(3)), I(c.i(4)), I(c.i(0))});
    return {};
}

std::vector<TJValue> TCashRegisterCommands::setCashRegisterNetwork(const TKernelCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    if (c.i(1) == 0) {
        for (size_t n = 2; n < 5; ++n)
            if (!isIpAddress(c.s(n)))
                refuse(QStringLiteral("Неверный адрес: %1").arg(c.s(n)));
    }
    c.db().execute(c.tr,
               "update tbSimCashRegister set useDhcp = ?, ipAddress = ?, mask = ?, gateway = ? where id = ?",
               {I(c.i(1) ? 1 : 0), S(c.s(2)), S(c.s(3)), S(c.s(4)), I(c.i(0))});
    return {};
}

std::vector<TJValue> TCashRegisterCommands::setCashRegisterControlPort(const TKernelCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    if (c.i(2) <= 0 || c.i(2) > 65535)
        refuse(QStringLiteral("Неверный порт управления: %1").arg(c.i(2)));
    c.db().execute(c.tr, "update tbSimCashRegister set controlPlug = ?, controlTcpPort = ? where id = ?",
               {I(c.i(1)), I(c.i(2)), I(c.i(0))});
    return {};
}

std::vector<TJValue> TCashRegisterCommands::registerCashRegister(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    TCashRegisterRow reg = loadCashRegister(tr, p[0].toInt(), true);
    if (!isInn(p[4].toString()))
        refuse(QStringLiteral("Неверный ИНН: %1").arg(p[4].toString()));
    if (p[2].toString().trimmed().isEmpty())
        refuse(QStringLiteral("Не указан регистрационный номер."));
    tr.database().execute(
        tr,
        "update tbSimCashRegister set registrationType = ?, registrationNumber = ?, organisationName = ?, inn = ?, "
        "settlementAddress = ?, settlementPlace = ?, authorisedPerson = ?, senderEmail = ?, automaticDeviceNo = ?, "
        "ofdName = ?, ofdInn = ?, taxationModes = ?, workModes = ?, agentKinds = ? where id = ?",
        {p[1], p[2], p[3], p[4], p[5], p[6], p[7], p[8], p[9], p[10], p[11], p[12], p[13], p[14], I(reg.id)});
    reg = nextFiscalDocument(tr, reg, false);
    return {L(reg.fiscalDocNumber), L(fiscalSign(reg.id, reg.fiscalDocNumber)), D(nowDays())};
}

std::vector<TJValue> TCashRegisterCommands::makeSaleCheck(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const QString vmText = p[3].toString().trimmed();
    const qint64 cash = p[5].toInt64();
    const qint64 cashless = p[6].toInt64();
    const int count = p[7].toInt();
    if (count <= 0 || size_t(count) * 3 != p.size() - 8)
        throw TRequestFailure(kResponseBadParameters,
                              QStringLiteral("Число позиций чека %1 не сходится со списком.").arg(count));

    TJValue vmId;
    if (!vmText.isEmpty()) {
        bool ok = false;
        const int id = vmText.toInt(&ok);
        if (!ok)
            refuse(QStringLiteral("Неверный номер автомата: %1").arg(vmText));
        loadVm(tr, id);
        vmId = I(id);
    }
    TFbDatabase& db = tr.database();
    std::vector<TFbRow> regs;
    if (!vmId.isNull())
        regs = db.select(tr, QByteArray(kCashRegisterColumns) + "where vm_id = ? order by id", {vmId});
    if (regs.empty())
        regs = db.select(tr, QByteArray(kCashRegisterColumns) + "order by id");
    if (regs.empty())
        refuse(QStringLiteral("Нет кассы для печати чека."));
    TCashRegisterRow reg = cashRegisterOf(regs.front(), true);

    // Every line: the nomenclature id in four bytes, least significant first,
    // then the name in the OEM code page.
    QStringList lines;
    double total = 0;
    for (int n = 0; n < count; ++n) {
        const QByteArray text = p[8 + size_t(n) * 3].bytes();
        if (text.size() < 4)
            throw TRequestFailure(kResponseBadParameters, QStringLiteral("Позиция %1 чека короче кода товара.").arg(n + 1));
        const uint32_t id = uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 |
                            uint32_t(uint8_t(text[2])) << 16 | uint32_t(uint8_t(text[3])) << 24;
        const double price = p[9 + size_t(n) * 3].toDouble();
        const int quantity = p[10 + size_t(n) * 3].toInt();
        if (price < 0 || quantity <= 0)
            refuse(QStringLiteral("Неверная цена или количество в позиции %1.").arg(n + 1));
        total += price * quantity;
        lines << QStringLiteral("%1 %2 %3 x %4")
                     .arg(id)
                     .arg(fromCp866(QByteArrayView(text).sliced(4)))
                     .arg(number2(price / 100))
                     .arg(quantity);
    }
    if (qint64(std::llround(total)) != cash + cashless)
        refuse(QStringLiteral("Сумма оплаты %1 не равна сумме позиций %2.")
                   .arg(number2(double(cash + cashless) / 100), number2(total / 100)));

    reg = nextFiscalDocument(tr, reg, true);
    const int checkId = insertCheck(tr, reg.id, vmId, false, double(cash) / 100, double(cashless) / 100,
                                    lines.join(QLatin1Char('\n')), reg.fiscalDocNumber);
    return {I(checkId),
            L(reg.fiscalDocNumber),
            L(fiscalSign(reg.id, reg.fiscalDocNumber)),
            D(nowDays()),
            I(1),
            I(reg.checkNumber),
            S(reg.fnSerialNo)};
}

std::vector<TJValue> TCashRegisterCommands::makeCorrectionCheck(const TKernelCall& c)
{
    const std::vector<TJValue>& p = c.p;
    TFbTransaction& tr = c.tr;
    const QString inn = p[0].toString().trimmed();
    const std::vector<TFbRow> regs =
        tr.database().select(tr, QByteArray(kCashRegisterColumns) + "where inn = ? order by id", {S(inn)});
    if (regs.empty())
        refuse(QStringLiteral("Нет кассы организации с ИНН %1.").arg(inn));
    TCashRegisterRow reg = cashRegisterOf(regs.front(), true);
    if (p[4].toInt() > 1)
        refuse(QStringLiteral("Неверный тип коррекции: %1").arg(p[4].toInt()));
    const double cash = p[6].toDouble();
    const double cashless = p[7].toDouble();
    if (cash < 0 || cashless < 0 || cash + cashless <= 0)
        refuse(QStringLiteral("Сумма коррекции должна быть больше нуля."));
    reg = nextFiscalDocument(tr, reg, true);
    insertCheck(tr, reg.id, TJValue(), true, cash, cashless,
                QStringLiteral("%1 %2 %3").arg(p[17].toString(), p[19].toString(), p[2].toString()),
                reg.fiscalDocNumber);
    return {I(reg.id),
            I(reg.checkNumber),
            L(reg.fiscalDocNumber),
            L(fiscalSign(reg.id, reg.fiscalDocNumber)),
            S(reg.fnSerialNo),
            S(reg.registrationNumber)};
}

std::vector<TJValue> TCashRegisterCommands::resetFnMockup(const TKernelCall& c)
{
    loadCashRegister(c.tr, c.i(0), false);
    c.db().execute(c.tr,
               "update tbSimCashRegister set fiscalDocNumber = 0, checkNumber = 0, isArchiveClosed = 0 "
               "where id = ?",
               {I(c.i(0))});
    return {};
}

std::vector<TJValue> TCashRegisterCommands::closeFnArchive(const TKernelCall& c)
{
    loadCashRegister(c.tr, c.i(0), true);
    if (c.s(1).trimmed().isEmpty())
        refuse(QStringLiteral("Не указано уполномоченное лицо."));
    if (!isInn(c.s(2)))
        refuse(QStringLiteral("Неверный ИНН: %1").arg(c.s(2)));
    c.db().execute(c.tr,
               "update tbSimCashRegister set isArchiveClosed = 1, fiscalDocNumber = fiscalDocNumber + 1 "
               "where id = ?",
               {I(c.i(0))});
    return {};
}

} // namespace zx
