/*
 * Edits a main and a backup mail server on two tabs that share one layout and one set of code. A
 * suffix tells them apart: it is empty for the main server and "2" for the backup, and it is added
 * to control names and to the XML element names in setting 1005. load() reads the document into
 * both pages, and save() builds a new one from them. The test link takes a page's current values
 * into TfmEmailTest without saving them. The chosen tab is kept in the first manager's settings
 * store between openings.
 */
#include "tasks/admin/fmMailServer.h"

#include "core/connection/SystemRequests.h"
#include "core/text/Translate.h"
#include "framework/base/SettingsStore.h"
#include "framework/base/fmManager.h"
#include "tasks/admin/SettingsCodec.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace zx {

namespace {

TSettingsStore* mailStore()
{
    // Null when no manager exists; the tab is then neither restored nor remembered.
    return TfmManager::managers().empty() ? nullptr : &TfmManager::managers().front()->settings();
}

const QString kPageIndex = QStringLiteral("pageControl_ActivePageIndex");

} // namespace

TfmMailServer::TExec& TfmMailServer::execTest()
{
    // Created on the first call and handed out by reference, so a function assigned through
    // execTest() serves all later test dialogs.
    static TExec exec = [](TfmEmailTest& d) { return d.exec(); };
    return exec;
}

TfmMailServer::TfmMailServer(TJTransport& connection, QWidget* parent)
    : TParamsDialog(connection, QStringLiteral("fmMailServer"), QStringLiteral("Почтовые серверы"), parent)
{
    pageControl = new QTabWidget(this);
    pageControl->setObjectName(QStringLiteral("pageControl"));
    content()->addWidget(pageControl);
    // The order of these two calls fixes the tab indexes: 0 for the main server, 1 for the backup.
    buildPage(main, QString(), QStringLiteral("Основной"));
    buildPage(backup, QStringLiteral("2"), QStringLiteral("Резервный"));
    finishLayout();
    int index = 0;
    if (TSettingsStore* s = mailStore())
        index = s->getValue(QString(), objectName(), kPageIndex, 0).toInt();
    // Runs after both pages exist, since an index can't be selected before its tab is there. The
    // bounds turn a stored 7 into 1 and a stored -1 into 0.
    pageControl->setCurrentIndex(qBound(0, index, 1));
    resize(440, 420);
}

TfmMailServer::~TfmMailServer()
{
    // Done on destruction, so the tab is remembered whether the dialog was saved or cancelled.
    if (TSettingsStore* s = mailStore())
        s->putValue(QString(), objectName(), kPageIndex, pageControl->currentIndex());
}

// Builds one tab and fills the page's control pointers, which server(), load() and save() use
// without a null check. It must therefore have run for both pages before any of them is called.
void TfmMailServer::buildPage(TPage& page, const QString& suffix, const QString& caption)
{
    auto* sheet = new QWidget(pageControl);
    sheet->setObjectName(suffix.isEmpty() ? QStringLiteral("tsMain") : QStringLiteral("tsBackup"));
    auto* layout = new QVBoxLayout(sheet);
    // The same base name yields "edHost" on the main page and "edHost2" on the backup page.
    const auto name = [&](const char* n) { return QLatin1String(n) + suffix; };
    const auto edit = [&](const char* n) {
        auto* e = new QLineEdit(sheet);
        e->setObjectName(name(n));
        connect(e, &QLineEdit::textChanged, this, [this] { setModified(); });
        return e;
    };

    auto* server = new QGroupBox(Translate(QStringLiteral("Информация о сервере")), sheet);
    auto* g = new QGridLayout(server);
    page.edHost = edit("edHost");
    page.edPort = new QSpinBox(sheet);
    page.edPort->setObjectName(name("edPort"));
    // The spin box clips what it is given to this range, so a missing port, read as -1 in load(),
    // shows as 1.
    page.edPort->setRange(1, 65535);
    connect(page.edPort, &QSpinBox::valueChanged, this, [this] { setModified(); });
    page.edSSL = new QCheckBox(Translate(QStringLiteral("Требуется SSL-шифрование")), sheet);
    page.edSSL->setObjectName(name("edSSL"));
    connect(page.edSSL, &QCheckBox::toggled, this, [this] { setModified(); });
    g->addWidget(new QLabel(Translate(QStringLiteral("SMTP-сервер:")), sheet), 0, 0);
    g->addWidget(page.edHost, 0, 1);
    g->addWidget(new QLabel(Translate(QStringLiteral("Порт:")), sheet), 1, 0);
    g->addWidget(page.edPort, 1, 1, Qt::AlignLeft);
    g->addWidget(page.edSSL, 2, 1);
    g->setColumnStretch(1, 1);
    layout->addWidget(server);

    auto* account = new QGroupBox(Translate(QStringLiteral("Учетная запись")), sheet);
    g = new QGridLayout(account);
    page.edLogin = edit("edLogin");
    page.edPassword = edit("edPassword");
    page.edPassword->setEchoMode(QLineEdit::Password);
    page.edMail = edit("edMail");
    page.edSenderName = edit("edSenderName");
    // The captions are plain char literals in UTF-8, hence fromUtf8 before the translation. The
    // table's order is the order of the rows on the page.
    const std::pair<const char*, QLineEdit*> rows[] = {{"Логин:", page.edLogin},
                                                       {"Пароль:", page.edPassword},
                                                       {"E-mail:", page.edMail},
                                                       {"Имя отправителя:", page.edSenderName}};
    int r = 0;
    for (const auto& [label, e] : rows) {
        g->addWidget(new QLabel(Translate(QString::fromUtf8(label)), sheet), r, 0);
        g->addWidget(e, r++, 1);
    }
    g->setColumnStretch(1, 1);
    layout->addWidget(account);

    auto* check = new QGroupBox(Translate(QStringLiteral("Проверка")), sheet);
    auto* cl = new QVBoxLayout(check);
    // The label shows a link, and a click on it raises linkActivated. The translated caption is
    // escaped so that characters such as "<" or "&" in it are not taken for markup.
    page.lbSend = new QLabel(QStringLiteral("<a href=\"send\">%1</a>")
                                 .arg(Translate(QStringLiteral("Отправить тестовое сообщение")).toHtmlEscaped()),
                             sheet);
    // This name doesn't follow the suffix rule: the backup page's link is called "Label17",
    // matching its handler.
    page.lbSend->setObjectName(suffix.isEmpty() ? QStringLiteral("lbSend") : QStringLiteral("Label17"));
    cl->addWidget(page.lbSend);
    layout->addWidget(check);
    layout->addStretch(1);
    if (suffix.isEmpty())
        connect(page.lbSend, &QLabel::linkActivated, this, [this] { lbSendClick(); });
    else
        connect(page.lbSend, &QLabel::linkActivated, this, [this] { Label17Click(); });
    pageControl->addTab(sheet, Translate(caption));
}

// The password goes into the result as typed, not in the scrambled form that save() writes.
TfmEmailTest::TServer TfmMailServer::server(const TPage& page) const
{
    TfmEmailTest::TServer s;
    s.host = page.edHost->text();
    s.port = page.edPort->value();
    s.ssl = page.edSSL->isChecked();
    s.login = page.edLogin->text();
    s.password = page.edPassword->text();
    s.mail = page.edMail->text();
    s.senderName = page.edSenderName->text();
    return s;
}

void TfmMailServer::sendTest(const TPage& page)
{
    // server(page) reads the controls at this moment, so the test uses edits that have not been
    // saved. The dialog lives on the stack and is gone once execTest() returns.
    TfmEmailTest dialog(connection(), server(page), this);
    execTest()(dialog);
}

void TfmMailServer::lbSendClick()
{
    sendTest(main);
}

void TfmMailServer::Label17Click()
{
    sendTest(backup);
}

void TfmMailServer::load()
{
    using C = TSettingsCodec;
    // A local copy of the setting: elements that the look-ups add to it while reading are not sent
    // back.
    TXmlElement doc = C::document(TSystemRequests(connection()).getConst(1005, kTimeoutSec));
    // The backup server's elements lie beside the main one's under the same root, as "host2",
    // "port2" and so on.
    for (const auto& entry : {std::pair{&main, QString()}, std::pair{&backup, QStringLiteral("2")}}) {
        TPage* page = entry.first;
        const QString suffix = entry.second;
        const auto text = [&](const char* n) { return C::element(doc, QLatin1String(n) + suffix).text; };
        page->edHost->setText(text("host"));
        page->edPort->setValue(C::integer(doc, QStringLiteral("port") + suffix));
        // Checked for the number 1 alone; a missing element reads as -1 and leaves the box clear.
        page->edSSL->setChecked(C::integer(doc, QStringLiteral("ssl") + suffix) == 1);
        page->edLogin->setText(text("login"));
        // passwordShown turns the stored form back into what was typed, so an unchanged password
        // is scrambled afresh on save and doesn't get scrambled twice.
        page->edPassword->setText(C::passwordShown(text("password")));
        page->edMail->setText(text("mail"));
        page->edSenderName->setText(text("senderName"));
    }
}

void TfmMailServer::save()
{
    using C = TSettingsCodec;
    // Starting from an empty root means that elements in the stored setting other than those
    // written below are not carried over.
    TXmlElement doc(QStringLiteral("root"));
    for (const auto& entry : {std::pair{&main, QString()}, std::pair{&backup, QStringLiteral("2")}}) {
        TPage* page = entry.first;
        const QString suffix = entry.second;
        // The names and the suffix must match those in load(), or a saved value would come back
        // empty.
        const auto put = [&](const char* n, const QString& v) { doc.addChild(QLatin1String(n) + suffix, v); };
        put("host", page->edHost->text());
        put("port", QString::number(page->edPort->value()));
        // Written as a number because load() compares an integer; "True" would read back as -1 and
        // clear the box.
        put("ssl", page->edSSL->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        put("login", page->edLogin->text());
        put("password", C::passwordStored(page->edPassword->text()));
        put("mail", page->edMail->text());
        put("senderName", page->edSenderName->text());
    }
    // Both servers travel in one setting, so a save replaces the main and the backup values
    // together.
    TSystemRequests(connection()).setConst(1005, C::text(doc), kTimeoutSec);
}

} // namespace zx
