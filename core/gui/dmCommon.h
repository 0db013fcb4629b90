#pragma once

#include <QIcon>
#include <QList>
#include <QObject>

namespace zx {

// The shared glyphs of the column builders and some dialogs, made once at
// start-up and kept until the end.
class TdmCommon : public QObject {
    Q_OBJECT
public:
    enum Glyph { EllipsisGlyph = 0, FolderGlyph = 1 };

    explicit TdmCommon(QObject* parent = nullptr);
    ~TdmCommon() override;

    // Two 16 x 16 glyphs: 0 an ellipsis ("...") button, 1 a folder.
    const QList<QIcon>& ImageList() const { return m_imageList; }

    // The instance made at start-up; made on first use (owned by the
    // application object) when start-up has not made one.
    static TdmCommon* instance();

private:
    QList<QIcon> m_imageList;
};

} // namespace zx
