#pragma once

#include <QString>

#include <vector>

namespace zx {

// The clients and contact persons the search dialog loaded, and the search
// over them in memory: typing asks the server nothing.
struct TCrmSearchClient {
    qint64 id = 0;
    QString name;
    QString fullName;
    QString phones;
    QString email;
};

struct TCrmSearchContact {
    qint64 id = 0;
    qint64 clientId = 0;
    QString name;
    QString phone;
    QString mobilePhone;
    QString email;
};

// One row of the result tree: a client ("c" + id, no parent, image 0) or a
// contact person ("p" + id under "c" + its client's id, image 1).
struct TCrmSearchRow {
    QString id;
    QString parentId;
    QString name;
    QString email;
    QString phones;
    int imgInd = 0;
};

// The digits of a text written as a telephone number (blanks, brackets,
// "+" and "-" between them); empty when it holds any other character.
QString phoneDigits(const QString& text);

class TCrmClientSearchData {
public:
    static constexpr int kMaxClients = 10;

    // Replaces what was loaded; the query's order is the search's order.
    void load(std::vector<TCrmSearchClient> clients, std::vector<TCrmSearchContact> contacts);
    bool loaded() const { return m_loaded; }

    // The rows for a search text: at most ten clients, found by their own
    // texts first and then through their contact persons, each followed by
    // all its contact persons. Empty for an empty text.
    std::vector<TCrmSearchRow> search(const QString& text) const;

    // The client's name as loaded; empty for a client that is not there.
    QString clientName(qint64 clientId) const;

private:
    struct TClientEntry {
        TCrmSearchClient client;
        QString name;     // trimmed
        QString fullName; // trimmed
        QString nameLower;
        QString fullNameLower;
        QString emailLower;
        QString phoneDigits;
    };
    struct TContactEntry {
        TCrmSearchContact contact;
        QString nameLower;
        QString emailLower;
        QString phoneDigits;
        QString mobileDigits;
    };
    int clientIndex(qint64 clientId) const;
    TCrmSearchRow clientRow(const TClientEntry& entry) const;

    std::vector<TClientEntry> m_clients;
    std::vector<TContactEntry> m_contacts;
    bool m_loaded = false;
};

} // namespace zx
