#include "logistics/crm/CrmClientSearchData.h"

#include <QHash>
#include <QSet>

namespace zx {

QString phoneDigits(const QString& text)
{
    QString digits;
    digits.reserve(text.size());
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (c != u' ' && c != u'(' && c != u')' && c != u'+' && c != u'-')
            return {};
    }
    return digits;
}

namespace {

// A stored phones field often holds several numbers or a word ("доб. 12",
// a comma between two numbers): read as one number it would never match.
// Each stretch of phone characters keeps its own digits, and the stretches
// are kept apart so that a search never matches across two numbers.
QString storedDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
        else if (c != u' ' && c != u'(' && c != u')' && c != u'+' && c != u'-' && !digits.endsWith(u'|'))
            digits.append(u'|');
    }
    return digits;
}

} // namespace

void TCrmClientSearchData::load(std::vector<TCrmSearchClient> clients, std::vector<TCrmSearchContact> contacts)
{
    m_clients.clear();
    m_contacts.clear();
    m_clients.reserve(clients.size());
    for (TCrmSearchClient& client : clients) {
        TClientEntry entry;
        entry.name = client.name.trimmed();
        entry.fullName = client.fullName.trimmed();
        entry.nameLower = entry.name.toLower();
        entry.fullNameLower = entry.fullName.toLower();
        entry.emailLower = client.email.toLower();
        entry.phoneDigits = storedDigits(client.phones);
        entry.client = std::move(client);
        m_clients.push_back(std::move(entry));
    }
    m_contacts.reserve(contacts.size());
    for (TCrmSearchContact& contact : contacts) {
        TContactEntry entry;
        entry.nameLower = contact.name.trimmed().toLower();
        entry.emailLower = contact.email.toLower();
        entry.phoneDigits = storedDigits(contact.phone);
        entry.mobileDigits = storedDigits(contact.mobilePhone);
        entry.contact = std::move(contact);
        m_contacts.push_back(std::move(entry));
    }
    m_loaded = true;
}

int TCrmClientSearchData::clientIndex(qint64 clientId) const
{
    for (size_t i = 0; i < m_clients.size(); ++i)
        if (m_clients[i].client.id == clientId)
            return int(i);
    return -1;
}

QString TCrmClientSearchData::clientName(qint64 clientId) const
{
    const int index = clientIndex(clientId);
    return index < 0 ? QString() : m_clients[size_t(index)].client.name;
}

TCrmSearchRow TCrmClientSearchData::clientRow(const TClientEntry& entry) const
{
    TCrmSearchRow row;
    row.id = QStringLiteral("c") + QString::number(entry.client.id);
    row.name = entry.name;
    if (!entry.fullName.isEmpty() && entry.fullName.compare(entry.name, Qt::CaseInsensitive) != 0)
        row.name += QStringLiteral(" [") + entry.fullName + QLatin1Char(']');
    row.email = entry.client.email;
    row.phones = entry.client.phones;
    row.imgInd = 0;
    return row;
}

std::vector<TCrmSearchRow> TCrmClientSearchData::search(const QString& text) const
{
    std::vector<TCrmSearchRow> rows;
    if (text.isEmpty())
        return rows;
    const QString lower = text.toLower();
    const QString digits = phoneDigits(text);
    const auto hasDigits = [&digits](const QString& stored) {
        return !digits.isEmpty() && stored.contains(digits);
    };

    std::vector<size_t> found;
    QSet<qint64> foundIds;
    for (size_t i = 0; i < m_clients.size() && found.size() < size_t(kMaxClients); ++i) {
        const TClientEntry& entry = m_clients[i];
        if (entry.nameLower.contains(lower) || entry.fullNameLower.contains(lower) || entry.emailLower.contains(lower)
            || hasDigits(entry.phoneDigits)) {
            found.push_back(i);
            foundIds.insert(entry.client.id);
        }
    }
    if (found.size() < size_t(kMaxClients)) {
        QHash<qint64, int> indexById;
        for (const TContactEntry& entry : m_contacts) {
            if (found.size() >= size_t(kMaxClients))
                break;
            const qint64 clientId = entry.contact.clientId;
            if (foundIds.contains(clientId))
                continue;
            if (!(entry.nameLower.contains(lower) || entry.emailLower.contains(lower) || hasDigits(entry.phoneDigits)
                  || hasDigits(entry.mobileDigits)))
                continue;
            if (indexById.isEmpty())
                for (size_t i = 0; i < m_clients.size(); ++i)
                    indexById.insert(m_clients[i].client.id, int(i));
            const auto it = indexById.constFind(clientId);
            if (it == indexById.cend())
                continue;
            found.push_back(size_t(it.value()));
            foundIds.insert(clientId);
        }
    }

    rows.reserve(found.size() * 2);
    for (const size_t index : found)
        rows.push_back(clientRow(m_clients[index]));
    for (const TContactEntry& entry : m_contacts) {
        if (!foundIds.contains(entry.contact.clientId))
            continue;
        TCrmSearchRow row;
        row.id = QStringLiteral("p") + QString::number(entry.contact.id);
        row.parentId = QStringLiteral("c") + QString::number(entry.contact.clientId);
        row.name = entry.contact.name.trimmed();
        const QString phone = entry.contact.phone.trimmed();
        const QString mobile = entry.contact.mobilePhone.trimmed();
        if (!phone.isEmpty() && !mobile.isEmpty())
            row.phones = phone + QStringLiteral(", ") + mobile;
        else
            row.phones = phone.isEmpty() ? mobile : phone;
        row.email = entry.contact.email;
        row.imgInd = 1;
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace zx
