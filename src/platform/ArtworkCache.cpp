/*
 * Keeps pictures rendered from SVG as files of raw pixels, so that later requests read them
 * instead of rendering again. picture names its file by a SHA-1 of the SVG bytes, size, fill and
 * Qt version, and maps the pixels in place. drawnOver names its file by WHAT and the base image's
 * geometry, and checks a stamp hashed from WHERE and the base's pixels, so a changed base is
 * redrawn and the same file overwritten. Both draw instead whenever there is no folder or the file
 * does not match, then write the result back.
 */
#include "platform/ArtworkCache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgRenderer>
#include <memory>
#include <optional>

namespace {

// A kept picture: this mark, width and height, the stamp of what it was
// drawn over (none for the backgrounds), zeros up to the next 16 bytes,
// then the rows' pixels as drawn, aligned as an image's rows must be.
// Raw pixels read several times faster than a PNG decodes.
const QByteArray mark("DAYLOOM-ART-2\n");

// Worked example: the mark is 14 bytes and two qint32 values add 8, so with a 20-byte SHA-1 stamp
// the header is 42 bytes, rounded up to 48. Without a stamp it is 22, rounded up to 32.
qint64 pixelsAt(const QByteArray &stamp)
{
    const qint64 header = mark.size() + 2 * qint64(sizeof(qint32)) + stamp.size();
    return (header + 15) / 16 * 16;
}

// Opens FILE at its pixels when it holds a picture of SIZE, FORMAT and
// STAMP; gives their length.
std::optional<qint64> openKept(QFile &in, const QSize &size, QImage::Format format, const QByteArray &stamp)
{
    // Any mismatch gives nothing and the caller draws again. This covers a wrong mark, size or
    // stamp, a format QImage cannot make, or a file length other than header plus pixels.
    if (!in.open(QIODevice::ReadOnly) || in.read(mark.size()) != mark)
        return {};
    QDataStream header(&in);
    qint32 width = 0;
    qint32 height = 0;
    header >> width >> height;
    // A 1x1 image of FORMAT supplies the bits per pixel through depth().
    const QImage row(QSize(1, 1), format);
    if (QSize(width, height) != size || size.isEmpty() || row.isNull() || in.read(stamp.size()) != stamp)
        return {};
    // Each row is padded to whole 32-bit words, as QImage pads its rows. For example, 100 pixels
    // at depth 32 give (3200+31)/32*4 = 400 bytes a row.
    const qint64 bytes = qint64((size.width() * row.depth() + 31) / 32 * 4) * size.height();
    if (in.size() != pixelsAt(stamp) + bytes || !in.seek(pixelsAt(stamp)))
        return {};
    return bytes;
}

QImage readKept(const QString &file, const QSize &size, QImage::Format format, const QByteArray &stamp = {})
{
    QFile in(file);
    const std::optional<qint64> bytes = openKept(in, size, format, stamp);
    if (!bytes)
        return {};
    QImage image(size, format);
    // The new image must need exactly the bytes on file, so that one read fills every row.
    if (image.isNull() || image.sizeInBytes() != *bytes
        || in.read(reinterpret_cast<char *>(image.bits()), *bytes) != *bytes)
        return {};
    return image;
}

// The same, its pixels left in the file and mapped: nothing copied, and
// pages come in as they are drawn. Kept files are only ever replaced whole.
QImage mapKept(const QString &file, const QSize &size, QImage::Format format)
{
    auto in = std::make_unique<QFile>(file);
    const std::optional<qint64> bytes = openKept(*in, size, format, {});
    // The mapping needs the QFile to stay alive, so QImage's cleanup function takes it and deletes
    // it with the last copy of the image. If mapping fails, the unique_ptr deletes it here.
    const uchar *pixels = bytes ? in->map(pixelsAt({}), *bytes) : nullptr;
    if (!pixels)
        return {};
    // This divides evenly, because openKept computed the length as one row's bytes times the
    // height.
    const qsizetype bytesPerLine = *bytes / size.height();
    return QImage(pixels, size.width(), size.height(), bytesPerLine, format,
                  [](void *file) { delete static_cast<QFile *>(file); }, in.release());
}

void writeKept(const QString &file, const QImage &image, const QByteArray &stamp = {})
{
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return;
    out.write(mark);
    QDataStream header(&out);
    header << qint32(image.width()) << qint32(image.height());
    out.write(stamp);
    // Zeros pad the header up to pixelsAt, where openKept seeks.
    out.write(QByteArray(pixelsAt(stamp) - out.pos(), '\0'));
    out.write(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes());
    // If any step fails, nothing is kept and the next request draws again.
    out.commit();
}

} // namespace

ArtworkCache::ArtworkCache(QString folder)
    : m_folder(std::move(folder))
{
}

QString ArtworkCache::userFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    // Empty when the platform gives no cache location, which the constructor takes as keeping
    // nothing.
    return base.isEmpty() ? QString() : QDir(base).filePath(QStringLiteral("artwork"));
}

QImage ArtworkCache::draw(const QString &svgResource, const QSize &size, const QColor &fill)
{
    // The image is filled first, so transparent parts of the artwork show FILL.
    QImage image(size, QImage::Format_RGB32);
    image.fill(fill);
    QPainter painter(&image);
    QSvgRenderer(svgResource).render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

QString ArtworkCache::fileFor(const QByteArray &svg, const QSize &size, const QColor &fill) const
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    hash.addData(svg);
    // The fill is hashed in #AARRGGBB form so that its alpha counts, and the Qt version so that a
    // different Qt draws anew.
    hash.addData(QStringLiteral("|%1x%2|%3|%4")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(fill.name(QColor::HexArgb), QLatin1String(qVersion()))
                     .toUtf8());
    return QDir(m_folder).filePath(QString::fromLatin1(hash.result().toHex()) + QStringLiteral(".rgb"));
}

QPixmap ArtworkCache::picture(const QString &svgResource, const QSize &size, const QColor &fill) const
{
    if (m_folder.isEmpty())
        return QPixmap::fromImage(draw(svgResource, size, fill));
    QFile source(svgResource);
    // Without the SVG bytes there is no file name, so the picture is drawn and not kept.
    if (!source.open(QIODevice::ReadOnly))
        return QPixmap::fromImage(draw(svgResource, size, fill));
    const QString file = fileFor(source.readAll(), size, fill);
    QImage kept = mapKept(file, size, QImage::Format_RGB32);
    if (!kept.isNull())
        return QPixmap::fromImage(std::move(kept));
    const QImage drawn = draw(svgResource, size, fill);
    // Without a folder to write in the program goes on drawing at each start.
    QDir().mkpath(m_folder);
    writeKept(file, drawn);
    return QPixmap::fromImage(drawn);
}

QImage ArtworkCache::drawnOver(const QByteArray &what, const QByteArray &where, const QImage &under,
                               const std::function<void(QImage &)> &draw) const
{
    const auto drawn = [&] {
        QImage image = under.copy();
        draw(image);
        return image;
    };
    // With a null base or no folder, the picture is drawn every time.
    if (m_folder.isEmpty() || under.isNull())
        return drawn();
    QCryptographicHash name(QCryptographicHash::Sha1);
    name.addData(what);
    // The name covers WHAT and the base's size, format and row length. The base's pixels go into
    // the stamp instead, so each WHAT has one file that is overwritten as the base changes.
    name.addData(QStringLiteral("|%1x%2|%3|%4|%5")
                     .arg(under.width())
                     .arg(under.height())
                     .arg(int(under.format()))
                     .arg(under.bytesPerLine())
                     .arg(QLatin1String(qVersion()))
                     .toUtf8());
    QCryptographicHash stamp(QCryptographicHash::Sha1);
    stamp.addData(where);
    stamp.addData(QByteArrayView(reinterpret_cast<const char *>(under.constBits()), under.sizeInBytes()));
    const QString folder = QDir(m_folder).filePath(QStringLiteral("over"));
    const QString file = QDir(folder).filePath(QString::fromLatin1(name.result().toHex()) + QStringLiteral(".rgb"));
    // Read into memory with the stamp checked. A different stamp means WHERE or the base's pixels
    // changed since the file was written.
    QImage kept = readKept(file, under.size(), under.format(), stamp.result());
    if (!kept.isNull())
        return kept;
    kept = drawn();
    QDir().mkpath(folder);
    writeKept(file, kept, stamp.result());
    return kept;
}
