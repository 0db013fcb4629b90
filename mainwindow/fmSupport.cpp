/*
 * Shows the vendor's support contacts, taken from VendorContacts(), with the messenger account,
 * mail address and site as links. The dialog opens no address itself: a clicked link goes to the
 * OpenURL callback, which the owner sets.
 */
#include "mainwindow/fmSupport.h"

#include "core/gui/FormTranslator.h"
#include "mainwindow/VendorContacts.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zx {

namespace {

// Builds a label holding one link. Both parts are escaped, since a quote or an ampersand would
// otherwise break the markup. The two-argument arg() fills both places in one pass, so a percent
// sequence inside the address is not taken for a placeholder.
QLabel* supportLink(QWidget* owner, const char* name, const QString& url, const QString& text)
{
    auto* label = new QLabel(QStringLiteral("<a href=\"%1\">%2</a>").arg(url.toHtmlEscaped(), text.toHtmlEscaped()),
                             owner);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::RichText);
    return label;
}

} // namespace

TfmSupport::TfmSupport(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmSupport"));
    setWindowTitle(QStringLiteral("Техническая поддержка"));
    const TVendorContacts& vendor = VendorContacts();
    auto* root = new QVBoxLayout(this);

    auto* heading = new QLabel(QStringLiteral("Служба технической поддержки"), this);
    heading->setObjectName(QStringLiteral("lbHeading"));
    QFont f = heading->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    heading->setFont(f);
    root->addWidget(heading);

    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Телефон:"), this), 0, 0);
    lbPhone = new QLabel(vendor.phone, this);
    lbPhone->setObjectName(QStringLiteral("lbPhone"));
    // Lets the number be selected and copied; it is not a link.
    lbPhone->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(lbPhone, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Skype:"), this), 1, 0);
    lbMessenger = supportLink(this, "lbMessenger", vendor.messengerCallUrl(), vendor.messengerAccount);
    grid->addWidget(lbMessenger, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("E-mail:"), this), 2, 0);
    lbMail = supportLink(this, "lbMail", vendor.mailUrl(), vendor.mail);
    grid->addWidget(lbMail, 2, 1);
    grid->setColumnStretch(1, 1);
    root->addLayout(grid);
    root->addSpacing(12);

    auto* bottom = new QHBoxLayout;
    lbMaker = new QLabel(vendor.makerName, this);
    lbMaker->setObjectName(QStringLiteral("lbMaker"));
    bottom->addWidget(lbMaker);
    bottom->addStretch(1);
    lbSite = supportLink(this, "lbSite", vendor.site, vendor.site);
    bottom->addWidget(lbSite);
    root->addLayout(bottom);

    // OpenURL is tested at the click, not here, so it may be set after construction. While it is
    // empty a click does nothing.
    for (QLabel* link : {lbMessenger, lbMail, lbSite})
        connect(link, &QLabel::linkActivated, this, [this](const QString& url) {
            if (OpenURL)
                OpenURL(url);
        });

    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("btClose"));
    // Closing by the button gives the same Rejected result as Escape.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(close);
    buttons->addStretch(1);
    root->addLayout(buttons);
    // Stays last: the captions above are set untranslated, and the widgets have to exist before
    // the form is translated.
    TranslateComponent(this);
}

} // namespace zx
