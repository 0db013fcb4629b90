#pragma once

#include "framework/base/FmInterface.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <memory>

namespace zx {

class TJClient;

// The card interface that shows records of a table: "tbDocSale" is shown by
// "fiDocSaleCard".
QString AttachmentCardName(const QString& tableName);

// Lists of the main window that serve the whole system: the categories of
// the users' reports, every file attached to any record, and the picture
// directory the picture panes of cards choose from.
class TSharedListInterfaces : public QObject {
    Q_OBJECT
public:
    TSharedListInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiUserReportCategory = nullptr;
    TFmInterface* fiUserReportCategoryCard = nullptr;
    TFmInterface* fiAttachment = nullptr;
    TFmInterface* fiPicture = nullptr;
    TFmInterface* fiPictureCard = nullptr;

    void fiUserReportCategoryFormCreate(TFmCreateArgs& a);
    void fiUserReportCategoryCardFormCreate(TFmCreateArgs& a);
    void fiAttachmentFormCreate(TFmCreateArgs& a);
    // Opens the card of the record the attachment belongs to; nothing when
    // its table has no card.
    void fiAttachmentMenuEdit(TFmMenuArgs& a);
    void fiPictureFormCreate(TFmCreateArgs& a);
    // The picture column shows the picture itself, from the picture cache.
    void fiPictureGridDrawCell(TFmGridDrawArgs& a);

private:
    TJClient* m_connection;
    // The pictures last decoded, by id, with the cache's bytes they came
    // from: a paint decodes only what the cache replaced since. Each is kept
    // scaled to the size its cell last wanted too, so that repainting a row
    // of photos does not scale them all again.
    struct TDecodedPicture {
        std::shared_ptr<const QByteArray> bytes;
        QImage image;
        QImage scaled;
    };
    QHash<int, TDecodedPicture> m_decoded;
};

} // namespace zx
