#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <functional>

// Pictures drawn from the program's SVG artwork, kept as files of raw
// pixels in a folder so that a start reads them instead of drawing the
// vector artwork (and laying out its texts) again. A file is named after the artwork's bytes,
// the size, the fill and the Qt version, so that a change of any of them
// draws anew; a file that cannot be read is drawn and written again.
class ArtworkCache
{
public:
    // FOLDER empty: nothing kept, every picture drawn.
    explicit ArtworkCache(QString folder);

    // Where the user's cache keeps them.
    static QString userFolder();

    // SVGRESOURCE drawn over FILL at SIZE, one image pixel per point.
    QPixmap picture(const QString &svgResource, const QSize &size, const QColor &fill) const;

    // The same drawn now, without the folder.
    static QImage draw(const QString &svgResource, const QSize &size, const QColor &fill);

    // UNDER with a picture painted over it by DRAW. Kept in one file per
    // WHAT (the artwork and how it is drawn), stamped with WHERE and UNDER's
    // pixels: read back, pixel for pixel what DRAW gave, while the same
    // artwork lands on the same pixels; otherwise drawn and written over
    // the file.
    QImage drawnOver(const QByteArray &what, const QByteArray &where, const QImage &under,
                     const std::function<void(QImage &)> &draw) const;

private:
    QString fileFor(const QByteArray &svg, const QSize &size, const QColor &fill) const;

    QString m_folder;
};
