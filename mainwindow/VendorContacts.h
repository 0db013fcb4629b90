#pragma once

#include <QString>

namespace zx {

// Who makes the program and how its support is reached: one definition for
// the about and support windows.
struct TVendorContacts {
    QString makerName;
    QString site;
    QString phone;
    QString messengerAccount;
    QString mail;

    // What a click on the account opens: a call in the messenger.
    QString messengerCallUrl() const { return QStringLiteral("skype:") + messengerAccount + QStringLiteral("?call"); }
    QString mailUrl() const { return QStringLiteral("mailto:") + mail; }
    // The page of the site that walks a new user through the first start.
    QString quickStartUrl() const { return site + QStringLiteral("/quick-start"); }
};

const TVendorContacts& VendorContacts();

} // namespace zx
