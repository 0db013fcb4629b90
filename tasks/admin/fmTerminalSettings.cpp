#include "tasks/admin/fmTerminalSettings.h"

#include "core/connection/SystemRequests.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "tasks/admin/SettingsCodec.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

namespace zx {

namespace {

QSpinBox* spin(QWidget* owner, const char* name, int min, int max)
{
    auto* s = new QSpinBox(owner);
    s->setObjectName(QLatin1String(name));
    s->setRange(min, max);
    return s;
}

void row(QGridLayout* grid, int r, QWidget* owner, const QString& caption, QWidget* editor)
{
    grid->addWidget(new QLabel(Translate(caption), owner), r, 0);
    grid->addWidget(editor, r, 1);
}

} // namespace

TfmTerminalSettings::TfmTerminalSettings(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmTerminalSettings"), QStringLiteral("Настройки терминалов"), parent)
{
    edHost = new QLineEdit(this);
    edHost->setObjectName(QStringLiteral("edHost"));
    edPort = spin(this, "edPort", 1, 65535);
    edOfficeModemPhone = new QLineEdit(this);
    edOfficeModemPhone->setObjectName(QStringLiteral("edOfficeModemPhone"));
    QGridLayout* g = addGroup(QStringLiteral("Сервер приложений"));
    row(g, 0, this, QStringLiteral("Хост:"), edHost);
    row(g, 1, this, QStringLiteral("Порт:"), edPort);
    row(g, 2, this, QStringLiteral("Телефонный номер GSM-модема:"), edOfficeModemPhone);

    edSaecoCountryCode = spin(this, "edSaecoCountryCode", 0, 65535);
    edSaecoPassword = spin(this, "edSaecoPassword", 0, 65535);
    g = addGroup(QStringLiteral("Протокол SAECO"));
    row(g, 0, this, QStringLiteral("Код страны:"), edSaecoCountryCode);
    row(g, 1, this, QStringLiteral("Пароль:"), edSaecoPassword);

    edDdcmpSecurityCode = spin(this, "edDdcmpSecurityCode", 0, 65535);
    edDdcmpPassCode = spin(this, "edDdcmpPassCode", 0, 65535);
    g = addGroup(QStringLiteral("Протокол DDCMP"));
    row(g, 0, this, QStringLiteral("Security Code:"), edDdcmpSecurityCode);
    row(g, 1, this, QStringLiteral("Pass Code:"), edDdcmpPassCode);

    edReconnectPeriod = spin(this, "edReconnectPeriod", 60, 100000);
    edTestPeriod = spin(this, "edTestPeriod", 60, 1300);
    g = addGroup(QStringLiteral("GPRS-соединение"));
    row(g, 0, this, QStringLiteral("Время между попытками соединения, сек.:"), edReconnectPeriod);
    row(g, 1, this, QStringLiteral("Период отправки тест-пакетов, сек.:"), edTestPeriod);

    edFixCoordinates = new QCheckBox(Translate(QStringLiteral("Фиксировать координаты терминалов")), this);
    edFixCoordinates->setObjectName(QStringLiteral("edFixCoordinates"));
    g = addGroup(QStringLiteral("Прочее"));
    g->addWidget(edFixCoordinates, 0, 0, 1, 2);

    // The design values, shown until the server's arrive.
    edPort->setValue(8000);
    edSaecoCountryCode->setValue(7);
    finishLayout();

    for (QLineEdit* e : {edHost, edOfficeModemPhone})
        connect(e, &QLineEdit::textChanged, this, [this] { setModified(); });
    for (QSpinBox* s : {edPort, edSaecoCountryCode, edSaecoPassword, edDdcmpSecurityCode, edDdcmpPassCode,
                        edReconnectPeriod, edTestPeriod})
        connect(s, &QSpinBox::valueChanged, this, [this] { setModified(); });
    connect(edFixCoordinates, &QCheckBox::toggled, this, [this] { setModified(); });
}

void TfmTerminalSettings::load()
{
    const QStringList v = TSystemRequests(connection()).getConsts({1001, 1029}, kTimeoutSec);
    if (v.size() != 2)
        throw Error(Translate(QStringLiteral("Сервер вернул не все параметры.")));
    m_doc = TSettingsCodec::document(v[0]);
    using C = TSettingsCodec;
    // A new document gets the elements in their order.
    for (const char* name : {"host", "port", "officeModemPhone", "saecoCountryCode", "saecoPassword",
                             "ddcmpSecurityCode", "ddcmpPassCode", "reconnectPeriod", "testPeriod"})
        C::element(m_doc, QLatin1String(name));
    edHost->setText(C::element(m_doc, QStringLiteral("host")).text);
    // A spin box brings -1 (missing) into its range, so an empty document
    // shows each editor's minimum.
    edPort->setValue(C::integer(m_doc, QStringLiteral("port")));
    edOfficeModemPhone->setText(C::element(m_doc, QStringLiteral("officeModemPhone")).text);
    edSaecoCountryCode->setValue(C::integer(m_doc, QStringLiteral("saecoCountryCode")));
    edSaecoPassword->setValue(C::integer(m_doc, QStringLiteral("saecoPassword")));
    edDdcmpSecurityCode->setValue(C::integer(m_doc, QStringLiteral("ddcmpSecurityCode")));
    edDdcmpPassCode->setValue(C::integer(m_doc, QStringLiteral("ddcmpPassCode")));
    edReconnectPeriod->setValue(C::integer(m_doc, QStringLiteral("reconnectPeriod")));
    edTestPeriod->setValue(C::integer(m_doc, QStringLiteral("testPeriod")));
    edFixCoordinates->setChecked(v[1] == QLatin1String("1"));
}

void TfmTerminalSettings::save()
{
    using C = TSettingsCodec;
    TXmlElement doc = m_doc;
    const auto put = [&](const char* name, const QString& value) { C::element(doc, QLatin1String(name)).text = value; };
    put("host", edHost->text());
    put("port", QString::number(edPort->value()));
    put("officeModemPhone", edOfficeModemPhone->text());
    put("saecoCountryCode", QString::number(edSaecoCountryCode->value()));
    put("saecoPassword", QString::number(edSaecoPassword->value()));
    put("ddcmpSecurityCode", QString::number(edDdcmpSecurityCode->value()));
    put("ddcmpPassCode", QString::number(edDdcmpPassCode->value()));
    put("reconnectPeriod", QString::number(edReconnectPeriod->value()));
    put("testPeriod", QString::number(edTestPeriod->value()));
    TSystemRequests(connection())
        .setConsts({1001, 1029},
                   {C::text(doc), edFixCoordinates->isChecked() ? QStringLiteral("1") : QStringLiteral("0")},
                   kTimeoutSec);
    m_doc = doc;
}

} // namespace zx
