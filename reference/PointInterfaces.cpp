#include "reference/PointInterfaces.h"

#include "framework/forms/Cover.h"

namespace zx {

TPointInterfaces::TPointInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("PointInterfaces"));
    fiPoint = new TFmInterface(owner, QStringLiteral("fiPoint"));
    fiPointCard = new TFmInterface(owner, QStringLiteral("fiPointCard"));
    fiPointType = new TFmInterface(owner, QStringLiteral("fiPointType"));
    fiPointTypeCard = new TFmInterface(owner, QStringLiteral("fiPointTypeCard"));

    fiPoint->FormClass = QStringLiteral("TfmTable");
    fiPoint->Caption = QStringLiteral("Торговые точки");
    fiPoint->Card = fiPointCard;
    fiPoint->CardNew = fiPointCard;
    fiPoint->OnFormCreate = [this](TFmCreateArgs& a) { fiPointFormCreate(a); };

    fiPointCard->FormClass = QStringLiteral("TfmCard");
    fiPointCard->Caption = QStringLiteral("Торговая точка \"^name\"");
    fiPointCard->CaptionNew = QStringLiteral("Новая торговая точка");
    fiPointCard->OnFormCreate = [this](TFmCreateArgs& a) { fiPointCardFormCreate(a); };

    fiPointType->FormClass = QStringLiteral("TfmTable");
    fiPointType->Caption = QStringLiteral("Типы торговых точек");
    fiPointType->Card = fiPointTypeCard;
    fiPointType->CardNew = fiPointTypeCard;
    fiPointType->OnFormCreate = [this](TFmCreateArgs& a) { fiPointTypeFormCreate(a); };

    fiPointTypeCard->FormClass = QStringLiteral("TfmCard");
    fiPointTypeCard->Caption = QStringLiteral("Тип торговых точек ^name");
    fiPointTypeCard->CaptionNew = QStringLiteral("Новый тип торговых точек");
    fiPointTypeCard->OnFormCreate = [this](TFmCreateArgs& a) { fiPointTypeCardFormCreate(a); };
}

void TPointInterfaces::fiPointFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbPoint"));
    c.setFrom(QStringLiteral("tbPoint Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddColumn(QStringLiteral("Наименование"));
}

void TPointInterfaces::fiPointCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbPoint"));
    c.setFrom(QStringLiteral("tbPoint Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"))
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
}

void TPointInterfaces::fiPointTypeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbPointType"));
    c.setFrom(QStringLiteral("tbPointType Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*")).AddColumn(QStringLiteral("Наименование"));
}

void TPointInterfaces::fiPointTypeCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbPointType"));
    c.setFrom(QStringLiteral("tbPointType Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"))
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
}

} // namespace zx
