// The report setup dialog with a custom logo chosen.
#include "tools/screenshots/Shots.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "platform/UiTesting.h"
#include "platform/UserInterface.h"
#include "report/ReportSetupPanel.h"
#include "MainWindowUI.h"

namespace {

// A client's logo as an operator would pick it: a JPEG somewhere on disk.
std::string MakeClientLogo(const ShotsContext &context)
{
    // Paints a 640x200 picture, a disc on the left and bold text in the 440-pixel box to its
    // right, and saves it as a JPEG of quality 90 under outDir, so the scene has a real file on
    // disk to offer as the logo.
    QImage image(640, 200, QImage::Format_RGB32);
    image.fill(QColor(0x0E, 0x4D, 0x64));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0xF2, 0xA5, 0x41));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(100, 100), 62, 62);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setPixelSize(76);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(190, 20, 440, 160), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("NORDHAV"));
    p.end();
    const std::string path = context.outDir + "/client-logo.jpg";
    image.save(QString::fromStdString(path), "JPG", 90);
    return path;
}

bool ReportSetupWithCustomLogo(ShotsContext &context)
{
    const std::string logo = MakeClientLogo(context);
    // Answers only file-select popups, with the logo path, and returns 1 for every popup. The
    // lambda holds logo by reference, so it is replaced by the logging responder below before this
    // function returns.
    PLATFORM_SetPopupResponder([&](PopupRequest &request) {
        if (request.kind != POPUP_FILE_SELECT)
            return 1;
        request.path = logo;
        return 1;
    });
    ReportSetup_LoadPanel();
    SHOTS_Pump(0.2);
    const int panel = GetActivePanel();
    // Pressing the choose-logo button raises the file-select popup that the responder fills in.
    // The pump after it lets the panel take in the chosen logo before the grab.
    PLATFORM_OperatorCommit(panel, REPORTSETUP_ChooseLogoButton);
    SHOTS_Pump(0.3);
    const bool ok = SHOTS_SavePanel(context, panel, "report-setup-custom-logo");
    PLATFORM_OperatorCommit(panel, REPORTSETUP_CancelButton);
    SHOTS_Pump(0.1);
    // Puts back the responder that main installs, which only logs each popup's message.
    PLATFORM_SetPopupResponder([](PopupRequest &request) {
        fprintf(stderr, "tvxshots: popup: %s\n", request.message.c_str());
        return 1;
    });
    // The logo file is deleted only after the panel has been cancelled.
    remove(logo.c_str());
    return ok;
}

}  // namespace

TVXSHOTS_SCENE("50-report-setup", ReportSetupWithCustomLogo);
