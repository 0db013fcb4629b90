#include "mainwindow/fmLicenseAgreement.h"

#include "core/gui/FormTranslator.h"
#include "core/text/Files.h"
#include "core/text/RtfReader.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace zx {

TfmLicenseAgreement::TfmLicenseAgreement(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmLicenseAgreement"));
    setWindowTitle(QStringLiteral("Лицензионное соглашение"));
    // Without a window manager to maximise it, the dialog would come up at
    // the few pixels its layout asks for: its normal size is most of the screen.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        resize(screen->availableGeometry().size() * 0.8);
    setWindowState(windowState() | Qt::WindowMaximized);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    reText = new QTextBrowser(this);
    reText->setObjectName(QStringLiteral("reText"));
    reText->setReadOnly(true);
    reText->setOpenLinks(false);
    reText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QPalette white = reText->palette();
    white.setColor(QPalette::Base, Qt::white);
    white.setColor(QPalette::Text, Qt::black);
    reText->setPalette(white);
    root->addWidget(reText);
    TranslateComponent(this);
}

void TfmLicenseAgreement::loadFromFile(const QString& path)
{
    reText->setHtml(TRtfReader::toHtml(LoadStringFromFile(path)));
}

} // namespace zx
