#pragma once

#include "core/text/XmlElement.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace zx {

// The server's audit-file unloading setting (number 1009): one XML document
// under "root". The dialog edits it through this class; elements it does not
// know are kept as they came, so that a newer server's additions survive a
// save by an older client.
class TAuditUnloadSetting {
public:
    // The elements the dialog reads, in the order missing ones are created.
    static const QStringList& elementNames();
    // The four choice lists and the filter flags that go with them, in the
    // order the dialog fills and saves them.
    static const QStringList& listNames();
    static const QStringList& filterNames();

    static inline const QString kDefaultFile = QStringLiteral("yyyymmddhhnn_#REASON_CODE#");
    static inline const QString kDefaultEvaExt = QStringLiteral("dts");

    // An empty text gives an empty document. Malformed XML, a root of another
    // name and an oversized text raise zx::Error. Missing elements are
    // appended in the order of elementNames().
    static TAuditUnloadSetting parse(const QString& xml);

    // The document with two-blank indentation and entity encoding.
    QString toXml() const;

    QString text(const QString& element) const;
    void setText(const QString& element, const QString& value);
    bool flag(const QString& element) const { return text(element).trimmed() == QLatin1String("1"); }
    void setFlag(const QString& element, bool on) { setText(element, on ? QStringLiteral("1") : QStringLiteral("0")); }

    // The integer ids under a list element; children that are no number are
    // passed by.
    QList<int> ids(const QString& list) const;
    void setIds(const QString& list, const QList<int>& ids);

    const TXmlElement& root() const { return m_root; }

private:
    TXmlElement& element(const QString& name);
    TXmlElement m_root{QStringLiteral("root")};
};

// Puts a tag in place of the selection of a text field; caret: where the
// caret goes, right after the tag. A selection beyond the text is clamped.
QString InsertAuditTag(const QString& text, int selectionStart, int selectionLength, const QString& tag,
                       int* caret = nullptr);

// The end of an unloading period: a value typed with its time stands, a date
// alone means the whole of that day (23:59:59).
QDateTime AuditUnloadPeriodEnd(const QDateTime& value, bool textHasTime);

} // namespace zx
