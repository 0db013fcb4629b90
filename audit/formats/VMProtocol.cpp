/*
 * Reads the description of the machines' parameter protocol and answers lookups in it. A file is
 * decoded to text and split into lines; the first line gives the number of models, groups and
 * parameters, and that many lines of each kind follow in this order. One line reader serves them
 * all and keeps a position, so fields must be read in exactly the order they were written. Lookups
 * walk the loaded lists from the front, and the first match wins. Error codes are put into words
 * separately, without the loaded data.
 */
#include "audit/formats/VMProtocol.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Files.h"
#include "core/text/Translate.h"

#include <QFileInfo>
#include <QStringList>

#include <cstring>
#include <limits>

namespace zx {

// Going back to position 1 lets one reader be used for line after line.
void TStringStorage::setText(const QString& line)
{
    m_text = line;
    m_position = 1;
}

int TStringStorage::readInteger()
{
    const qsizetype from = m_position - 1;
    qsizetype end = m_text.indexOf(QLatin1Char(' '), from);
    if (end < 0)
        end = m_text.size();
    const QString digits = m_text.mid(from, end - from);
    // Moves past the blank, or to one past the end when there is none. In "1F 3" the blank has
    // index 2, so the next position is 4, where the "3" stands.
    m_position = int(end < m_text.size() ? end + 2 : end + 1);
    bool ok = !digits.isEmpty();
    qint64 value = 0;
    for (QChar c : digits) {
        const int d = c.isDigit() && c.unicode() < 128 ? c.unicode() - '0'
                      : c.unicode() >= 'a' && c.unicode() <= 'f' ? c.unicode() - 'a' + 10
                      : c.unicode() >= 'A' && c.unicode() <= 'F' ? c.unicode() - 'A' + 10
                                                                  : -1;
        // A count past the int range would make the loader walk for ever.
        if (d < 0 || value > (std::numeric_limits<int>::max() - d) / 16) {
            ok = false;
            break;
        }
        value = value * 16 + d;
    }
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    return int(value);
}

QString TStringStorage::readString()
{
    // The length is hexadecimal too, so "A" announces ten characters. In "5 Hello A" the text
    // starts at position 3, and after it and its blank the next read starts at position 9.
    const int length = readInteger();
    const qsizetype from = m_position - 1;
    // The position may already lie past the end; the inner limit then gives zero characters
    // instead of a negative count.
    const qsizetype take = std::min<qsizetype>(length, std::max<qsizetype>(0, m_text.size() - from));
    QString result = m_text.mid(from, take);
    m_position += int(take);
    if (m_position <= m_text.size())
        ++m_position;
    // Done after the position has been moved, because the replacement makes the text longer than
    // what was read from the line.
    result.replace(QChar(0x0B), QStringLiteral("\r\n"));
    return result;
}

TVMProtocol::TVMProtocol()
{
    // FormatTuningValue and ParseTuningValue compare these names without regard to case; a name
    // changed here but not there would be refused as an unknown representation.
    editorTypes = {{1, QStringLiteral("Number")},    {2, QStringLiteral("String")}, {3, QStringLiteral("Binary")},
                   {4, QStringLiteral("Bev. Seq.")}, {5, QStringLiteral("MHD")},    {6, QStringLiteral("VMCode")},
                   {7, QStringLiteral("Number x 2")}};
    vmTypes = {{0, QString()},
               {1, Translate(QStringLiteral("Кофейный ТА"))},
               {2, Translate(QStringLiteral("Снековый ТА"))},
               {3, Translate(QStringLiteral("Комбинированный ТА"))}};
}

void TVMProtocol::loadFromFile(const QString& fileName)
{
    if (!QFileInfo::exists(fileName))
        throw Error(QStringLiteral("File \"%1\" not found.").arg(fileName));
    QByteArray bytes;
    try {
        bytes = LoadStringFromFile(fileName);
    } catch (const Error&) {
        // Replaces the file error with a general message. Parsing stands outside this block, so a
        // malformed line keeps its own error text.
        throw Error(QStringLiteral("Can not load protocol."));
    }
    loadFromText(fromCp1251(bytes));
}

namespace {

QStringList VMProtocolLines(const QString& text)
{
    QString normal = text;
    // Pairs are replaced before lone carriage returns; the other order would turn each CR LF into
    // two breaks and add empty lines.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normal.split(QLatin1Char('\n'));
    // A final line break ends the last line rather than starting an empty one.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

const QString& VMProtocolLine(const QStringList& lines, qint64 index)
{
    // A header that promises more rows than the text holds ends here with an error.
    if (index < 0 || index >= lines.size())
        throw Error(QStringLiteral("List index out of bounds (%1)").arg(index));
    return lines[qsizetype(index)];
}

} // namespace

void TVMProtocol::loadFromText(const QString& text)
{
    const QStringList lines = VMProtocolLines(text);
    // "3 5 1A 8 Protocol" announces 3 models, 5 groups and 26 parameters under the title
    // "Protocol".
    TStringStorage s(VMProtocolLine(lines, 0));
    const qint64 m = s.readInteger();
    const qint64 g = s.readInteger();
    const qint64 p = s.readInteger();
    title = s.readString();

    qint64 line = 1;
    // Each list is emptied just before its own section is read, so an error in an earlier section
    // leaves the later lists as they were.
    models.clear();
    for (qint64 n = 0; n < m; ++n) {
        s.setText(VMProtocolLine(lines, line++));
        TVMModel row;
        row.ManufacturerCode = s.readInteger();
        row.ModelCode = s.readInteger();
        row.Manufacturer = s.readString();
        row.Model = s.readString();
        row.vmType_id = s.readInteger();
        models.push_back(std::move(row));
    }
    groups.clear();
    for (qint64 n = 0; n < g; ++n) {
        s.setText(VMProtocolLine(lines, line++));
        TVMParameterGroup row;
        row.par = s.readInteger();
        row.name = s.readString();
        row.nameLoc = s.readString();
        row.groupName = s.readString();
        groups.push_back(std::move(row));
    }
    parameters.clear();
    for (qint64 n = 0; n < p; ++n) {
        s.setText(VMProtocolLine(lines, line++));
        TVMParameter row;
        row.par = s.readInteger();
        row.name = s.readString();
        row.nameLoc = s.readString();
        // 0 stands for no code and is stored as empty; findParameter depends on this difference.
        if (const int read = s.readInteger())
            row.read = read;
        if (const int write = s.readInteger())
            row.write = write;
        row.bytes = s.readInteger();
        row.note = s.readString();
        row.editorTypeCode = s.readInteger();
        row.vmType_id = s.readInteger();
        parameters.push_back(std::move(row));
    }
}

QString TVMProtocol::getModelName(int manufacturerCode, int modelCode) const
{
    for (const TVMModel& m : models)
        if (m.ManufacturerCode == manufacturerCode && m.ModelCode == modelCode)
            return m.Manufacturer.trimmed() + QLatin1Char(' ') + m.Model.trimmed();
    return Translate(QStringLiteral("Неизвестная модель ТА"));
}

QString TVMProtocol::editorType(const TVMParameter& parameter) const
{
    for (const TVMEditorType& t : editorTypes)
        if (t.id == parameter.editorTypeCode)
            return t.name;
    // An empty name is refused by FormatTuningValue as soon as there is a value to show.
    return {};
}

QString TVMProtocol::vmType(int vmTypeId) const
{
    for (const TVMType& t : vmTypes)
        if (t.id == vmTypeId)
            return t.name;
    return {};
}

// The pointer leads into the list itself and does not outlive the next load.
const TVMParameterGroup* TVMProtocol::findGroup(int par) const
{
    for (const TVMParameterGroup& g : groups)
        if (g.par == par)
            return &g;
    return nullptr;
}

// An empty read code matches just the parameters whose read code is empty. Asking for 0 finds
// nothing in loaded data, since 0 is never stored. The pointer is valid until the next load.
const TVMParameter* TVMProtocol::findParameter(int par, std::optional<int> read) const
{
    for (const TVMParameter& p : parameters)
        if (p.par == par && p.read == read)
            return &p;
    return nullptr;
}

QString GetVMErrorText(int code)
{
    static const char* const kMachineTexts[] = {"Параметр не считывался",
                                                "Команда не поддерживается ТА",
                                                "Ошибка передачи данных",
                                                "Неверный пароль или код страны",
                                                "Неверная контрольная сумма",
                                                "Неверный первый символ",
                                                "Неверная длина ответа ТА",
                                                "Ошибка соединения с COM-портом",
                                                "Неизвестная ошибка"};
    if (code == 0)
        return {};
    // Codes count from 1 and the table from 0. These texts are UTF-8 and go through translation,
    // unlike the driver's English ones below.
    if (code >= 1 && code <= 9)
        return Translate(QString::fromUtf8(kMachineTexts[code - 1]));
    // The serial-port driver numbers its errors from 9991; machines pass them on
    // shifted down by 9980.
    static const char* const kPortTexts[] = {"Port owned by other process",    "Instance already in use",
                                             "Wrong paramter at call",         "Instance not yet connected",
                                             "No device answer detected",      "Maximal buffer length exceeded",
                                             "Timeout during operation",       "Reading of data failed",
                                             "Receive framing error",          "Receive Overrun Error",
                                             "Receive Queue overflow",         "Receive Parity Error",
                                             "Tranceive Queue is full"};
    // Widened first so that a very large code cannot overflow. Code 11 becomes 9991, the first
    // driver text, and code 23 becomes 10003, the last of the thirteen.
    const qint64 number = qint64(code) + 9980;
    if (number >= 9991 && number <= 10003)
        return QString::fromLatin1(kPortTexts[number - 9991]);
    // The system's own message for the number, as the driver falls back to.
    if (number > 0 && number < 4096) {
        // Reached by negative codes: -9978 becomes 2 and gets the system's text for error 2. That
        // text comes in the local encoding, and a system's own "Unknown error" wording is dropped
        // in favour of the fixed one below.
        const QString text = QString::fromLocal8Bit(std::strerror(int(number))).trimmed();
        if (!text.isEmpty() && !text.startsWith(QLatin1String("Unknown error")))
            return text;
    }
    return QStringLiteral("Unknown error");
}

} // namespace zx
