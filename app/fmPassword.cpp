#include "app/fmPassword.h"

#include "app/UserIni.h"
#include "core/connection/JClient.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Error.h"
#include "core/text/Translate.h"
#include "core/text/Translator.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace zx {

namespace {

void setTitle(const QString& title)
{
    SetApplicationTitle(title);
    if (globalTranslator)
        globalTranslator->setApplicationTitle(title);
}

QLabel* keptLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setProperty(kNoTranslateProperty, true);
    return label;
}

} // namespace

TfmPassword::TfmPassword(TJClient& client, const TCommandLine& commandLine, QWidget* parent)
    : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("fmPassword"));
    setWindowTitle(QStringLiteral("Проверка пароля"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(0, 0, 0, 8);

    // Header on white: icon, title, version.
    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("pnHeader"));
    header->setAutoFillBackground(true);
    QPalette white = header->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    header->setPalette(white);
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(12, 10, 12, 10);
    auto* icon = new QLabel(header);
    icon->setObjectName(QStringLiteral("imIcon"));
    icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
    icon->setFixedSize(32, 32);
    headerLayout->addWidget(icon);
    auto* titles = new QVBoxLayout;
    lbAppCaption = keptLabel(header, "lbAppCaption");
    QFont bold = lbAppCaption->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 2);
    lbAppCaption->setFont(bold);
    lbAppCaption->setAlignment(Qt::AlignCenter);
    titles->addWidget(lbAppCaption);
    auto* versionRow = new QHBoxLayout;
    versionRow->addStretch();
    auto* versionCaption = new QLabel(QStringLiteral("Версия:"), header);
    versionCaption->setObjectName(QStringLiteral("lbVersionCaption"));
    versionRow->addWidget(versionCaption);
    lbVersion = keptLabel(header, "lbVersion");
    versionRow->addWidget(lbVersion);
    versionRow->addStretch();
    titles->addLayout(versionRow);
    headerLayout->addLayout(titles, 1);
    headerLayout->addSpacing(32);
    layout->addWidget(header);

    auto* body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(12, 4, 12, 0);
    auto* fields = new QFormLayout;
    edLogin = new QLineEdit(body);
    edLogin->setObjectName(QStringLiteral("edLogin"));
    edLogin->setMinimumWidth(220);
    auto* lbLogin = new QLabel(QStringLiteral("Логин:"), body);
    lbLogin->setObjectName(QStringLiteral("lbLogin"));
    fields->addRow(lbLogin, edLogin);
    edPassword = new QLineEdit(body);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setEchoMode(QLineEdit::Password);
    auto* lbPassword = new QLabel(QStringLiteral("Пароль:"), body);
    lbPassword->setObjectName(QStringLiteral("lbPassword"));
    fields->addRow(lbPassword, edPassword);
    bodyLayout->addLayout(fields);

    pnOptions = new QWidget(body);
    pnOptions->setObjectName(QStringLiteral("pnOptions"));
    auto* options = new QFormLayout(pnOptions);
    options->setContentsMargins(0, 0, 0, 0);
    edHost = new QLineEdit(pnOptions);
    edHost->setObjectName(QStringLiteral("edHost"));
    auto* lbHost = new QLabel(QStringLiteral("Хост:"), pnOptions);
    lbHost->setObjectName(QStringLiteral("lbHost"));
    options->addRow(lbHost, edHost);
    edPort = new QLineEdit(pnOptions);
    edPort->setObjectName(QStringLiteral("edPort"));
    auto* lbPort = new QLabel(QStringLiteral("Порт:"), pnOptions);
    lbPort->setObjectName(QStringLiteral("lbPort"));
    options->addRow(lbPort, edPort);
    edLanguage = new QComboBox(pnOptions);
    edLanguage->setObjectName(QStringLiteral("edLanguage"));
    edLanguage->setEditable(false);
    auto* lbLanguage = new QLabel(QStringLiteral("Язык:"), pnOptions);
    lbLanguage->setObjectName(QStringLiteral("lbLanguage"));
    options->addRow(lbLanguage, edLanguage);
    bodyLayout->addWidget(pnOptions);

    // Labels line up across both groups of fields.
    const int labelWidth = 64;
    for (QLabel* label : {lbLogin, lbPassword, lbHost, lbPort, lbLanguage})
        label->setMinimumWidth(labelWidth);

    auto* buttons = new QHBoxLayout;
    btOk = new QPushButton(QStringLiteral("OK"), body);
    btOk->setObjectName(QStringLiteral("btOk"));
    btCanel = new QPushButton(QStringLiteral("Отмена"), body);
    btCanel->setObjectName(QStringLiteral("btCanel"));
    btOptions = new QPushButton(body);
    btOptions->setObjectName(QStringLiteral("btOptions"));
    btOptions->setProperty(kNoTranslateProperty, true);
    for (QPushButton* b : {btOk, btCanel, btOptions}) {
        // Enter is handled by the fields themselves, never by a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
        buttons->addWidget(b);
    }
    bodyLayout->addLayout(buttons);
    layout->addWidget(body);

    connect(btOk, &QPushButton::clicked, this, &TfmPassword::pressOk);
    connect(btCanel, &QPushButton::clicked, this, &TfmPassword::btCancelClick);
    connect(btOptions, &QPushButton::clicked, this, &TfmPassword::btOptionsClick);
    connect(edLanguage, &QComboBox::currentIndexChanged, this, [this] { Guarded([this] { edLanguageChange(); }); });
    for (QWidget* w : std::initializer_list<QWidget*>{edLogin, edPassword, edHost, edPort, edLanguage})
        w->installEventFilter(this);
    auto* serviceKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H), this);
    connect(serviceKey, &QShortcut::activated, this, &TfmPassword::fillLocalAdmin);

    timer.setSingleShot(true);
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &TfmPassword::timerTimer);

    FormCreate(commandLine);
}

TfmPassword::~TfmPassword() = default;

void TfmPassword::FormCreate(const TCommandLine& commandLine)
{
    lbAppCaption->setText(ApplicationTitle());
    lbVersion->setText(m_client.clientVersion());
    m_iniPath = UserIniPath();

    const QString iniCode = ReadLanguageCode(m_iniPath);
    if (commandLine.fillsFields()) {
        edLogin->setText(commandLine.login);
        edPassword->setText(commandLine.password);
        edHost->setText(commandLine.host);
        edPort->setText(commandLine.port);
    } else {
        const TNetSettings net = ReadNetSettings(m_iniPath);
        edLogin->setText(net.login);
        edHost->setText(net.host);
        edPort->setText(net.port);
    }

    for (const QString& title : commandLine.titles) {
        const QString prefixed = QLatin1Char('[') + title + QStringLiteral("] ") + Translate(ApplicationTitle());
        setTitle(prefixed);
        lbAppCaption->setText(prefixed);
    }

    if (!edHost->text().isEmpty() && !edPort->text().isEmpty())
        btOptionsClick();
    else
        updateOptionsCaption();

    if (globalTranslator)
        globalTranslator->setLanguage(GetLocaleLanguageCode());
    TranslateComponent(this);
    fillLanguages();
    const QString code = ChooseLanguageCode(m_languages, iniCode, GetLocaleLanguageCode());
    {
        QSignalBlocker block(edLanguage);
        edLanguage->setCurrentIndex(edLanguage->findText(m_languages.names[m_languages.indexOfCode(code)]));
    }
    edLanguageChange();

    if (commandLine.confirmsItself())
        timer.start();
}

void TfmPassword::fillLanguages()
{
    m_languages = FillLanguages(globalTranslator ? globalTranslator->languageFiles() : QStringList());
    QStringList sorted = m_languages.names;
    sorted.sort(Qt::CaseInsensitive);
    QSignalBlocker block(edLanguage);
    edLanguage->clear();
    edLanguage->addItems(sorted);
}

void TfmPassword::edLanguageChange()
{
    const int index = m_languages.indexOfName(edLanguage->currentText());
    if (index >= 0 && globalTranslator)
        globalTranslator->setLanguage(m_languages.codes[index]);
    QString title = globalTranslator ? globalTranslator->applicationTitle() : QString();
    lbAppCaption->setText(title.isEmpty() ? ApplicationTitle() : title);
    updateOptionsCaption();
}

void TfmPassword::updateOptionsCaption()
{
    btOptions->setText(Translate(QStringLiteral("Параметры"))
                       + (pnOptions->isHidden() ? QStringLiteral(" >>") : QStringLiteral(" <<")));
}

void TfmPassword::btOptionsClick()
{
    pnOptions->setVisible(pnOptions->isHidden());
    updateOptionsCaption();
}

void TfmPassword::btCancelClick()
{
    reject();
}

void TfmPassword::fillLocalAdmin()
{
    edLogin->setText(QStringLiteral("Admin"));
    edPassword->clear();
    edHost->setText(QStringLiteral("127.0.0.1"));
    edPort->setText(QStringLiteral("7001"));
    pressOk();
}

void TfmPassword::pressOk()
{
    Guarded([this] { btOkClick(); });
}

void TfmPassword::btOkClick()
{
    for (QLineEdit* edit : {edLogin, edPassword, edHost, edPort})
        edit->setText(edit->text().trimmed());
    if (edLogin->text().isEmpty())
        throw Error(QStringLiteral("Login not specified."));
    if (edHost->text().isEmpty())
        throw Error(QStringLiteral("Host not specified."));
    if (edPort->text().isEmpty())
        throw Error(QStringLiteral("Port not specified."));
    bool isNumber = false;
    const int port = edPort->text().toInt(&isNumber);
    // Above 65535 the socket layer would quietly reach another port.
    if (!isNumber || port <= 0 || port > 65535)
        throw Error(QStringLiteral("Incorrect port value."));

    m_client.setHost(edHost->text());
    m_client.setPort(edPort->text());
    m_client.setLogin(edLogin->text());
    m_client.setPassword(edPassword->text());
    try {
        m_client.connect(5);
    } catch (...) {
        edPassword->clear();
        throw;
    }
    WriteNetSettings(m_iniPath, {edLogin->text(), edHost->text(), edPort->text()});
    accept();
}

void TfmPassword::timerTimer()
{
    timer.stop();
    pressOk();
}

void TfmPassword::FormActivate()
{
    if (!edLogin->text().isEmpty())
        edPassword->setFocus();
}

void TfmPassword::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormActivate();
}

void TfmPassword::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

bool TfmPassword::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pressOk();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfmPassword::FormClose()
{
    const int index = m_languages.indexOfName(edLanguage->currentText());
    if (index >= 0)
        WriteLanguageCode(m_iniPath, m_languages.codes[index]);
}

void TfmPassword::done(int result)
{
    timer.stop();
    if (!m_closed) {
        m_closed = true;
        FormClose();
    }
    QDialog::done(result);
}

} // namespace zx
