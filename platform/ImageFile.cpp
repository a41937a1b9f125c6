// Image files: the bytes are read here and handed to the image decoder, which
// would otherwise open the file itself by a name it cannot always spell.
#include "platform/ImageFile.h"

#include "platform/Files.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace {

constexpr size_t kLargestImageBytes = 64u << 20;

}  // namespace

QImage PLATFORM_ReadImageFile(const char *path, std::string *reason)
{
    if (!path || !*path) {
        if (reason)
            *reason = "No file name was given.";
        return QImage();
    }
    std::string bytes;
    const int read = PLATFORM_ReadRegularFile(path, kLargestImageBytes, &bytes);
    if (read < 0) {
        if (reason)
            *reason = std::string(PLATFORM_FilesErrorText(read)) + ".";
        return QImage();
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() && reason)
        *reason = reader.errorString().toStdString() + ".";
    return image;
}
