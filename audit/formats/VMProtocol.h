#pragma once

#include <QString>

#include <optional>
#include <vector>

namespace zx {

// The reader of one line of a "vmprotocol" file (and of the first line of a
// parameter audit): hexadecimal integers ended by a blank, and texts written as
// their length followed by the characters and one separator.
class TStringStorage {
public:
    explicit TStringStorage(const QString& line = QString()) { setText(line); }

    void setText(const QString& line);
    // Hexadecimal digits up to the next blank or the end of the line; the blank
    // is consumed. ConvertError when there are none or one is no hex digit.
    int readInteger();
    // A length, then that many characters (fewer when the line ends first) and
    // one separator; a vertical tab stands for a line break.
    QString readString();

    const QString& text() const { return m_text; }
    int length() const { return int(m_text.size()); }
    // 1-based, as the file's writers count.
    int position() const { return m_position; }

private:
    QString m_text;
    int m_position = 1;
};

struct TVMEditorType {
    int id = 0;
    QString name;
};

struct TVMType {
    int id = 0;
    QString name;
};

struct TVMModel {
    int ManufacturerCode = 0;
    int ModelCode = 0;
    QString Manufacturer;
    QString Model;
    int vmType_id = 0;
};

// The caption of one parameter number (a block of parameters).
struct TVMParameterGroup {
    int par = 0;
    QString name;
    QString nameLoc;
    QString groupName;
};

// Identified by (par, read): several parameters share a block number.
struct TVMParameter {
    int par = 0;
    QString name;
    QString nameLoc;
    std::optional<int> read;  // empty: the file wrote 0
    std::optional<int> write; // empty: read-only
    int bytes = 0;
    QString note;
    int editorTypeCode = 0;
    int vmType_id = 0;
};

// What the "vmprotocol" file beside the program says of the machines' parameter
// protocol: the models, the blocks of parameters and the parameters with the way
// each value is shown. Loaded once and only read afterwards.
class TVMProtocol {
public:
    TVMProtocol();

    // Raises zx::Error: a missing or unreadable file, a malformed line. The
    // rows read before the error stay.
    void loadFromFile(const QString& fileName);
    // The same from the file's text, for callers that hold it already.
    void loadFromText(const QString& text);

    // "Manufacturer Model" of the first model with both codes, else
    // "Неизвестная модель ТА".
    QString getModelName(int manufacturerCode, int modelCode) const;
    // The editor type name of a parameter ("Number", "MHD"...); empty when the
    // code is not one of them.
    QString editorType(const TVMParameter& parameter) const;
    QString vmType(int vmTypeId) const;
    const TVMParameterGroup* findGroup(int par) const;
    const TVMParameter* findParameter(int par, std::optional<int> read) const;

    QString title;
    std::vector<TVMEditorType> editorTypes;
    std::vector<TVMType> vmTypes;
    std::vector<TVMModel> models;
    std::vector<TVMParameterGroup> groups;
    std::vector<TVMParameter> parameters;
};

// The text of an error code a machine returns for a parameter read or write.
QString GetVMErrorText(int code);

} // namespace zx
