#pragma once

#include <QString>

#include <vector>

namespace zx {

// One stored value of a layout: the name's suffix after the control's key
// ("_Bands") and the text.
struct TLayoutValue {
    QString suffix;
    QString text;
};
using TLayoutValues = std::vector<TLayoutValue>;

// Texts of the stored settings. Numbers are written with "." whatever the
// locale; older files written under a "," locale are still read.
QString StoredFloatText(double value);
bool ParseStoredFloat(const QString& text, double& value);
bool ParseStoredInt(const QString& text, int& value);
QString StoredBoolText(bool value);
// "True"/"False" in any case, or a number (non-zero is true); def otherwise.
bool StoredTextToBool(const QString& text, bool def);

// Reads the blank-separated layout texts. Every read returns false at the end
// of the text or on a malformed item, which ends the parsing of that value.
class TLayoutScanner {
public:
    explicit TLayoutScanner(QString text) : m_text(std::move(text)) {}

    bool atEnd() const;
    // The next run of non-blank characters.
    bool token(QString& out);
    bool integer(int& out);
    // A caption written as its length, a blank, the caption and a blank; the
    // caption may hold blanks itself.
    bool countedText(QString& out);

private:
    void skipBlanks();

    QString m_text;
    qsizetype m_pos = 0;
};

} // namespace zx
