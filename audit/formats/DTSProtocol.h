#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zx {

// One data element of the EVA-DTS dictionary ("CA201" and its names).
struct TDTSElement {
    QString id;
    QString name;
    QString locName;
    QString descr;
    QString locDescr;
    QString dataType;
    int minLength = 0;
    int maxLength = 0;
};

// The dictionary of EVA-DTS data elements, stored as UTF-8 text separated by
// tabs: a header line naming the columns id, name, locName, descr, locDescr,
// dataType, minLength, maxLength in any order (further columns are ignored),
// then one element a line. Tab, line break and backslash inside a text are
// written \t, \n (\r) and \\.
class TDTSProtocol {
public:
    // Raises zx::Error when the file is missing, unreadable or malformed; the
    // elements are then those it had before.
    void loadFromFile(const QString& fullFileName);
    // The same over bytes already read; sourceName names them in errors.
    void loadFromText(const QByteArray& utf8, const QString& sourceName = QString());

    // The localised name, else the name; the id itself when the dictionary
    // does not list it. The id is looked up without regard to case.
    QString getElementName(const QString& id) const;
    const TDTSElement* find(const QString& id) const;
    const std::vector<TDTSElement>& elements() const { return m_elements; }

    // The stored form of elements, as loadFromText reads it back.
    static QByteArray toText(const std::vector<TDTSElement>& elements);

private:
    std::vector<TDTSElement> m_elements;
    QHash<QString, int> m_byId; // upper-cased id -> first element with it
};

// Loads one dictionary file once, on first use, and keeps the outcome: a load
// that failed raises the same error again on every later call instead of
// handing out a half-filled dictionary. Safe to call from any thread.
class TDTSProtocolLoader {
public:
    explicit TDTSProtocolLoader(std::function<QString()> fileName);
    const TDTSProtocol& get();

private:
    std::function<QString()> m_fileName;
    std::mutex m_mutex;
    bool m_tried = false;
    std::unique_ptr<TDTSProtocol> m_protocol;
    std::exception_ptr m_error;
};

// The program's dictionary, the file "dtsprotocol" beside the program (or in
// share/zx), loaded on first use and kept for the life of the program.
const TDTSProtocol& getDTSProtocol();

} // namespace zx
