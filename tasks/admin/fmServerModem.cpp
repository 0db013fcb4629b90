#include "tasks/admin/fmServerModem.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"
#include "framework/base/WorkerThread.h"
#include "framework/base/fmManager.h"
#include "framework/controls/ColumnBuilder.h"
#include "tasks/admin/SettingsCodec.h"

#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QToolButton>

namespace zx {

int& TfmServerModem::refreshPeriodMs()
{
    static int period = 5000;
    return period;
}

TfmServerModem::TfmServerModem(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmServerModem"), QStringLiteral("Серверный GSM-модем"), parent)
{
    QGridLayout* g = addGroup(QStringLiteral("SIM-карта"));
    edOfficeModemPhone = new QLineEdit(this);
    edOfficeModemPhone->setObjectName(QStringLiteral("edOfficeModemPhone"));
    g->addWidget(new QLabel(Translate(QStringLiteral("Телефонный номер:")), this), 0, 0);
    g->addWidget(edOfficeModemPhone, 0, 1, 1, 2);
    addChosenEdit(g, 1, QStringLiteral("Профиль соединения:"), "edProfile", edProfile);
    btProfileCard = new QToolButton(this);
    btProfileCard->setObjectName(QStringLiteral("edProfileCard"));
    btProfileCard->setIcon(QIcon::fromTheme(QStringLiteral("document-open")));
    if (btProfileCard->icon().isNull())
        btProfileCard->setText(Translate(QStringLiteral("Открыть")));
    btProfileCard->setToolTip(Translate(QStringLiteral("Открыть профиль")));
    g->addWidget(btProfileCard, 1, 3);

    g = addGroup(QStringLiteral("Автоматический запрос баланса"));
    edPeriod = new QSpinBox(this);
    edPeriod->setObjectName(QStringLiteral("edPeriod"));
    edPeriod->setRange(0, 65535);
    edPeriod->setValue(24);
    g->addWidget(new QLabel(Translate(QStringLiteral("Периодичность, ч.:")), this), 0, 0);
    g->addWidget(edPeriod, 0, 1, Qt::AlignLeft);

    g = addGroup(QStringLiteral("Баланс"));
    edLastRequest = new QLineEdit(this);
    edLastRequest->setObjectName(QStringLiteral("edLastRequest"));
    edBalance = new QLineEdit(this);
    edBalance->setObjectName(QStringLiteral("edBalance"));
    edBalanceText = new QPlainTextEdit(this);
    edBalanceText->setObjectName(QStringLiteral("edBalanceText"));
    edBalanceText->setMaximumHeight(70);
    for (QLineEdit* e : {edLastRequest, edBalance})
        e->setReadOnly(true);
    edBalanceText->setReadOnly(true);
    g->addWidget(new QLabel(Translate(QStringLiteral("Дата:")), this), 0, 0);
    g->addWidget(edLastRequest, 0, 1);
    g->addWidget(new QLabel(Translate(QStringLiteral("Баланс:")), this), 1, 0);
    g->addWidget(edBalance, 1, 1);
    g->addWidget(edBalanceText, 2, 0, 1, 2);
    lbRefresh = new QLabel(
        QStringLiteral("<a href=\"refresh\">%1</a>").arg(Translate(QStringLiteral("Выполнить запрос баланса")).toHtmlEscaped()),
        this);
    lbRefresh->setObjectName(QStringLiteral("lbRefresh"));
    g->addWidget(lbRefresh, 3, 0, 1, 2);
    finishLayout();
    resize(420, sizeHint().height());

    connect(edOfficeModemPhone, &QLineEdit::textChanged, this, [this] {
        m_phoneChanged = true;
        setModified();
    });
    connect(edPeriod, &QSpinBox::valueChanged, this, [this] {
        m_profileChanged = true;
        setModified();
    });
    connect(edProfile.button, &QToolButton::clicked, this, [this] { Guarded([this] { chooseProfile(); }); });
    connect(btProfileCard, &QToolButton::clicked, this, [this] { Guarded([this] { openProfileCard(); }); });
    connect(lbRefresh, &QLabel::linkActivated, this, [this] { Guarded([this] { lbRefreshClick(); }); });
}

TfmServerModem::~TfmServerModem()
{
    m_shared->dialogOpen = false;
}

void TfmServerModem::load()
{
    const QStringList v = TSystemRequests(connection()).getConsts({1001, 1007}, kTimeoutSec);
    if (v.size() != 2)
        throw Error(Translate(QStringLiteral("Сервер вернул не все параметры.")));
    m_terminal = TSettingsCodec::document(v[0]);
    m_modem = TSettingsCodec::document(v[1]);
    edOfficeModemPhone->setText(m_terminal.childText(QStringLiteral("officeModemPhone")));
    const int profile = TSettingsCodec::integer(m_modem, QStringLiteral("profile_id"));
    edProfile.id = 0;
    edProfile.edit->clear();
    if (profile > 0) {
        edProfile.id = profile;
        edProfile.edit->setText(
            TSystemRequests(connection()).selectValue(QStringLiteral("select name from tbSimProfile where id = ") + QString::number(profile),
                                     kTimeoutSec)
                .toString());
    }
    edPeriod->setValue(TSettingsCodec::integer(m_modem, QStringLiteral("period")));
    showBalance(m_modem.childText(QStringLiteral("last_request")), m_modem.childText(QStringLiteral("balance")),
                m_modem.childText(QStringLiteral("balance_text")));
    m_phoneChanged = false;
    m_profileChanged = false;
    startThread();
}

void TfmServerModem::showBalance(const QString& lastRequest, const QString& balance, const QString& text)
{
    edLastRequest->setText(lastRequest);
    edBalance->setText(balance);
    if (edBalanceText->toPlainText() != text)
        edBalanceText->setPlainText(text);
}

void TfmServerModem::startThread()
{
    if (m_thread)
        return;
    auto* client = dynamic_cast<TJClient*>(&connection());
    std::shared_ptr<TShared> shared = m_shared;
    QPointer<TfmServerModem> self(this);
    m_thread = std::make_unique<TWorkerThread>(client, [shared, self](TWorkerThread& worker) {
        const TWorkerThread::TCancellableConnection own = worker.makeCancellableConnection();
        if (!own)
            return;
        TXmlElement doc(QStringLiteral("root"));
        while (shared->dialogOpen) {
            // The period in short steps; a refresh asked for ends it early.
            for (int waited = 0; waited < refreshPeriodMs() && shared->dialogOpen; waited += TWorkerThread::kSleepStepMs) {
                if (shared->refresh.exchange(false))
                    break;
                if (!worker.sleepMs(std::min(TWorkerThread::kSleepStepMs, refreshPeriodMs() - waited)))
                    return;
            }
            if (!shared->dialogOpen || worker.terminated())
                return;
            try {
                doc = TSettingsCodec::document(TSystemRequests(*own).getConst(1007, kTimeoutSec));
            } catch (...) {
                // The previous answer stays; the next round reads again.
            }
            const QString last = doc.childText(QStringLiteral("last_request"));
            const QString balance = doc.childText(QStringLiteral("balance"));
            const QString text = doc.childText(QStringLiteral("balance_text"));
            // Queued: the window may be closing, and it never waits for us.
            QMetaObject::invokeMethod(
                self.data(),
                [shared, self, last, balance, text] {
                    if (!self || !shared->dialogOpen)
                        return;
                    self->showBalance(last, balance, text);
                    ++self->m_shownUpdates;
                },
                Qt::QueuedConnection);
        }
    });
}

void TfmServerModem::setProfile(int id, const QString& name)
{
    if (id == edProfile.id)
        return;
    edProfile.id = id;
    edProfile.edit->setText(name);
    m_profileChanged = true;
    setModified();
}

void TfmServerModem::chooseProfile()
{
    int id = int(edProfile.id);
    QString name = edProfile.edit->text();
    if (ChooseModalValue(TfmManager::findFmInterface(QStringLiteral("fiSimProfile")), this,
                         QStringLiteral("tbSimProfile"), QStringLiteral("name"), QString(),
                         Translate(QStringLiteral("Выбор профиля соединения")), id, name))
        setProfile(id, name);
}

void TfmServerModem::openProfileCard()
{
    if (edProfile.id <= 0)
        return;
    if (TFmInterface* card = TfmManager::findFmInterface(QStringLiteral("fiSimProfileCard")))
        card->open({}, QString::number(edProfile.id), true);
}

void TfmServerModem::lbRefreshClick()
{
    if (edProfile.id <= 0)
        throw Error(Translate(QStringLiteral("Укажите профиль соединения.")));
    TJTable profile;
    profile.setJClient(&connection());
    profile.setSQL({QStringLiteral("select * from tbSimProfile where id = ") + QString::number(edProfile.id)});
    profile.selectFromDB(kTimeoutSec);
    if (profile.isEmpty())
        throw Error(Translate(QStringLiteral("Профиль соединения не найден.")));
    const auto text = [&](const char* name) {
        const TField* f = profile.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asString().trimmed() : QString();
    };
    const QString ussd = text("balance_ussd");
    if (!ussd.isEmpty()) {
        const QString answer = TSystemRequests(connection()).sendUSSD(ussd, kTimeoutSec);
        m_shared->refresh = true;
        ShowInfo(answer);
        return;
    }
    const QString phone = text("balance_sms_phone");
    if (phone.isEmpty())
        throw Error(Translate(QStringLiteral("В профиле соединения не указаны параметры запроса баланса.")));
    TSystemRequests(connection()).sendSMS(phone, text("balance_sms_text"), nullptr, kTimeoutSec, false, false, true);
    ShowInfo(QStringLiteral("SMS-сообщение с запросом баланса отправлено. Информация о балансе будет обновлена "
                            "автоматически."));
}

void TfmServerModem::save()
{
    if (!m_phoneChanged && !m_profileChanged)
        return;
    // Read again: what others and the server wrote meanwhile (above all the
    // balance the server keeps) is not to be overwritten with what we read.
    const QStringList v = TSystemRequests(connection()).getConsts({1001, 1007}, kTimeoutSec);
    if (v.size() != 2)
        throw Error(Translate(QStringLiteral("Сервер вернул не все параметры.")));
    std::vector<int> numbers;
    QStringList values;
    TXmlElement terminal = TSettingsCodec::document(v[0]);
    TXmlElement modem = TSettingsCodec::document(v[1]);
    if (m_phoneChanged) {
        TSettingsCodec::element(terminal, QStringLiteral("officeModemPhone")).text = edOfficeModemPhone->text();
        numbers.push_back(1001);
        values << TSettingsCodec::text(terminal);
    }
    if (m_profileChanged) {
        TSettingsCodec::element(modem, QStringLiteral("profile_id")).text = QString::number(edProfile.id);
        TSettingsCodec::element(modem, QStringLiteral("period")).text = QString::number(edPeriod->value());
        numbers.push_back(1007);
        values << TSettingsCodec::text(modem);
    }
    TSystemRequests(connection()).setConsts(numbers, values, kTimeoutSec);
    m_terminal = terminal;
    m_modem = modem;
    m_phoneChanged = false;
    m_profileChanged = false;
}

void TfmServerModem::done(int result)
{
    TParamsDialog::done(result);
    if (!isVisible()) {
        // The thread ends at its next step.
        m_shared->dialogOpen = false;
        if (m_thread)
            m_thread->terminate();
    }
}

} // namespace zx
