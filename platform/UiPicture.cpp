// Picture controls: an image file shown scaled into the control, keeping
// its proportions.
#include "platform/EventLoop.h"
#include "platform/ImageFile.h"
#include "platform/UiCore.h"
#include "platform/UiWidgets.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace {

// The label that shows the picture: the control itself, or one laid over it.
QLabel *PictureLabel(QWidget *widget)
{
    // A control that is itself a label shows the image directly; any other widget gets one child
    // label, created on first use and found by name on later calls.
    if (QLabel *label = qobject_cast<QLabel *>(widget))
        return label;
    QLabel *label = widget->findChild<QLabel *>(QStringLiteral("tvxPicture"), Qt::FindDirectChildrenOnly);
    if (!label) {
        label = new QLabel(widget);
        label->setObjectName(QStringLiteral("tvxPicture"));
        label->setAlignment(Qt::AlignCenter);
        // The geometry is taken only when the label is created, so it covers the control as it was
        // at that moment.
        label->setGeometry(widget->rect());
        label->show();
    }
    return label;
}

// Errors are checked panel first, then control; an existing control that is not a picture, or has
// no widget, is UIE_InvalidControl.
int FindPicture(int panel, int control, QLabel **label)
{
    if (!UIMODEL_FindPanel(panel))
        return UIE_InvalidPanel;
    UiControl *c = UIMODEL_FindControl(panel, control);
    if (!c)
        return UIE_InvalidControl;
    if (c->kind != UI_PICTURE || !c->widget)
        return UIE_InvalidControl;
    *label = PictureLabel(c->widget);
    return UIE_NoError;
}

}  // namespace

int DisplayImageFile(int panel, int control, const char *path)
{
    return PLATFORM_OnMainThread([&]() -> int {
        QLabel *label = nullptr;
        int rc = FindPicture(panel, control, &label);
        if (rc < 0)
            return rc;
        if (!path || !path[0])
            return UIE_FileNotFound;
        const QImage image = PLATFORM_ReadImageFile(path, nullptr);
        if (image.isNull())
            return UIE_FileNotFound;
        // Scaled to fit the label while keeping its proportions, e.g. 800 × 400 into 200 × 200
        // gives 200 × 100; a label with no size yet shows the image at its own size.
        const QSize room = label->size().isEmpty() ? image.size() : label->size();
        label->setPixmap(QPixmap::fromImage(image.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        return UIE_NoError;
    });
}

int DeleteImage(int panel, int control)
{
    return PLATFORM_OnMainThread([&]() -> int {
        QLabel *label = nullptr;
        int rc = FindPicture(panel, control, &label);
        if (rc < 0)
            return rc;
        // Only the pixmap is cleared; the label stays in place for the next image.
        label->clear();
        return UIE_NoError;
    });
}
