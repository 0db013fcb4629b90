#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QPlainTextEdit;
class QToolBar;

namespace zx {

class TDataSet;
class TFmInterface;
class TfmCard;

// A card page editing one long text field of the card's record (notes,
// descriptions, XML texts).
class TfrMemo : public QWidget {
    Q_OBJECT
public:
    TfrMemo(TfmCard* card, const QString& fieldName, QWidget* parent = nullptr);
    ~TfrMemo() override;

    QPointer<TFmInterface> fmInterface;
    TfmCard* card = nullptr;
    QString pageCaption; // untranslated

    QToolBar* toolBar = nullptr;
    QAction *mnCopy = nullptr, *mnPaste = nullptr, *mnSaveToFile = nullptr, *mnFind = nullptr, *mnFont = nullptr,
            *mnXmlFormatting = nullptr;
    QPlainTextEdit* memo = nullptr;

    const QString& fieldName() const { return m_fieldName; }
    TDataSet* dataSet() const;

    void loadSettings();
    void saveSettings();
    // The tab shows the caption with " (указано)" while the field holds text.
    void updateCaption();
    void copyFrom(TfrMemo& source);
    // Shows the record's text (after a load or a move).
    void loadText();

    // Find next: from just after the selection start (two after it when
    // something is selected); a match is selected. False, after the message
    // "Искомый элемент не найден.", when there is none.
    bool findNext(const QString& text, bool matchCase);
    // Rewrites XML indented, values and entities left as they are; text that
    // is not XML stays. True when the field was changed.
    bool formatXml();
    // The indented form of xml, or a null string when it is not XML.
    static QString PrettyXml(const QString& xml);

private:
    void textEdited();
    void copyClick();
    void pasteClick();
    void saveToFileClick();
    void findClick();
    void fontClick();

    QString m_fieldName;
    bool m_loading = false;
};

} // namespace zx
