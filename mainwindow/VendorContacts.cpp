/*
 * Builds the single contact record on the first call and returns a reference to that same record
 * on each later one.
 */
#include "mainwindow/VendorContacts.h"

namespace zx {

const TVendorContacts& VendorContacts()
{
    static const TVendorContacts contacts{
        QStringLiteral("ООО \"Кронвел\""),
        QStringLiteral("https://www.zorvix.ru"),
        QStringLiteral("+7 (495) 120-45-67"),
        QStringLiteral("zorvix.support"),
        QStringLiteral("support@zorvix.ru"),
    };
    return contacts;
}

} // namespace zx
