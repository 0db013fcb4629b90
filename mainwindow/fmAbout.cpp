/*
 * Builds a dialog whose labels are filled once, in the constructor, from the client and the vendor
 * contacts; nothing here refreshes them later. An event filter on the dialog and its child widgets
 * passes key presses to formKeyDown, which closes the window, runs the SQL history callback or
 * shows the list of server threads. The client pointer and both callbacks may be empty, so each is
 * tested before use.
 */
#include "mainwindow/fmAbout.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/JTable.h"
#include "core/gui/ErrorHandler.h"
#include "core/gui/FormTranslator.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "mainwindow/VendorContacts.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

namespace {

QLabel* aboutLabel(QWidget* owner, const char* name, const QString& text)
{
    auto* label = new QLabel(text, owner);
    label->setObjectName(QLatin1String(name));
    // The versions, the login and the user's name come from the server and
    // the user's record: shown as they are, never read as markup.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLabel* aboutHeading(QWidget* owner, const QString& text)
{
    QLabel* label = aboutLabel(owner, "", text);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

} // namespace

TfmAbout::TfmAbout(TJClient* client, QWidget* parent) : QDialog(parent), m_client(client)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("О программе"));
    setAutoFillBackground(true);
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);

    const TVendorContacts& vendor = VendorContacts();
    auto* root = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* icon = aboutLabel(this, "imLogo", QString());
    icon->setPixmap(QApplication::windowIcon().pixmap(64, 64));
    top->addWidget(icon);
    auto* title = aboutLabel(this, "lbProgramName", ApplicationTitle());
    QFont big = title->font();
    // Scaled from the label's own font, so the title follows the desktop's size: 10 points become
    // 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    top->addWidget(title, 1);
    root->addLayout(top);

    auto* grid = new QGridLayout;
    int row = 0;
    // A heading spans both columns and takes a row of its own. Below it a caption uses row
    // unchanged and its value advances the counter, which keeps the two on one line.
    grid->addWidget(aboutHeading(this, QStringLiteral("Версия")), row++, 0, 1, 2);
    lbVersion = aboutLabel(this, "lbVersion", client ? client->clientVersion() : QString());
    grid->addWidget(lbVersion, row++, 1);
    grid->addWidget(aboutHeading(this, QStringLiteral("Сервер приложений")), row++, 0, 1, 2);
    grid->addWidget(aboutLabel(this, "lbAppServerVersionCaption", QStringLiteral("Версия:")), row, 0);
    lbAppServerVersion = aboutLabel(this, "lbAppServerVersion", client ? client->appServerVersion() : QString());
    grid->addWidget(lbAppServerVersion, row++, 1);
    grid->addWidget(aboutLabel(this, "lbAppServerHostCaption", QStringLiteral("Хост:")), row, 0);
    lbAppServerHost = aboutLabel(this, "lbAppServerHost", client ? client->host() : QString());
    grid->addWidget(lbAppServerHost, row++, 1);
    grid->addWidget(aboutLabel(this, "lbAppServerPortCaption", QStringLiteral("Порт:")), row, 0);
    lbAppServerPort = aboutLabel(this, "lbAppServerPort", client ? client->port() : QString());
    grid->addWidget(lbAppServerPort, row++, 1);
    grid->addWidget(aboutHeading(this, QStringLiteral("Пользователь")), row++, 0, 1, 2);
    grid->addWidget(aboutLabel(this, "lbLoginCaption", QStringLiteral("Логин:")), row, 0);
    lbLogin = aboutLabel(this, "lbLogin", client ? client->login() : QString());
    grid->addWidget(lbLogin, row++, 1);
    grid->addWidget(aboutLabel(this, "lbUserNameCaption", QStringLiteral("ФИО:")), row, 0);
    lbUserName = aboutLabel(this, "lbUserName", client ? client->getUserName() : QString());
    grid->addWidget(lbUserName, row++, 1);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    root->addSpacing(12);

    auto* bottom = new QHBoxLayout;
    lbMaker = aboutLabel(this, "lbMaker", vendor.makerName);
    bottom->addWidget(lbMaker);
    bottom->addStretch(1);
    // The address is escaped because this label is read as markup. A single arg() fills both
    // places of %1, the link target and the visible text.
    lbSite = aboutLabel(this, "lbSite", QStringLiteral("<a href=\"%1\">%1</a>").arg(vendor.site.toHtmlEscaped()));
    // Has to follow aboutLabel, which sets plain text; otherwise the tag itself would be shown.
    lbSite->setTextFormat(Qt::RichText);
    lbSite->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The label only reports the click. OpenURL is looked up at that moment, so it may be assigned
    // after the dialog is constructed; while it is empty a click does nothing.
    connect(lbSite, &QLabel::linkActivated, this, [this](const QString& url) {
        if (OpenURL)
            OpenURL(url);
    });
    bottom->addWidget(lbSite);
    bottom->addSpacing(16);
    root->addLayout(bottom);

    btClose = new QPushButton(QStringLiteral("Закрыть"), this);
    btClose->setObjectName(QStringLiteral("btClose"));
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btClose);
    buttons->addStretch(1);
    root->addLayout(buttons);

    TranslateComponent(this);
    // The form sees every key first, whichever control has the focus.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
    // findChildren does not return the dialog itself, so it needs its own filter for keys that
    // arrive when no child has the focus. Widgets added after this point would not be filtered.
    installEventFilter(this);
}

// Returning true stops a key press before the watched control gets it. The result starts as false
// and is set only when formKeyDown returns, so an action that throws does not count as handled.
bool TfmAbout::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        bool handled = false;
        Guarded([&] { handled = formKeyDown(key->key(), key->modifiers()); });
        if (handled)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Only Ctrl, Shift and Alt are compared; other modifier bits, such as the keypad's, are masked
// off. The match is exact: Ctrl+Shift+H is taken, but with Alt held as well the key goes on to the
// control.
bool TfmAbout::formKeyDown(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mask = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    if (key == Qt::Key_Escape && (modifiers & mask) == Qt::NoModifier) {
        reject();
        return true;
    }
    if ((modifiers & mask) != (Qt::ControlModifier | Qt::ShiftModifier))
        return false;
    if (key == Qt::Key_H) {
        // The callback runs while this dialog is still open; the dialog closes once it returns, or
        // at once when no callback is set.
        if (OnSQLHistory)
            OnSQLHistory();
        reject();
        return true;
    }
    if (key == Qt::Key_L) {
        const QString text = serverThreadsText();
        ShowInfo(text);
        return true;
    }
    return false;
}

// Asks the server in the calling thread, so the window waits for the answer. A failed request
// throws out of here and is caught by the Guarded call in eventFilter when a key started it.
QString TfmAbout::serverThreadsText()
{
    if (!m_client)
        return QString();
    TJTable threads;
    threads.setTrackChanges(false);
    TSystemRequests(*m_client).getServerThreads(threads, 3);
    QStringList lines;
    for (threads.first(); !threads.eof(); threads.next())
        lines << threads.fieldByName(QStringLiteral("id"))->asString() + QLatin1Char(' ') +
                     threads.fieldByName(QStringLiteral("class"))->asString() + QLatin1Char(' ') +
                     threads.fieldByName(QStringLiteral("name"))->asString() + QLatin1Char(' ') +
                     threads.fieldByName(QStringLiteral("loading"))->asString() + QLatin1Char('%');
    // A row with id 12, class A, name B and loading 5 reads "12 A B 5%". Breaks stand only between
    // rows, and an empty table gives an empty string.
    return lines.join(QLatin1Char('\n'));
}

} // namespace zx
