#pragma once

#include <QAbstractButton>
#include <QImage>
#include <QSvgRenderer>
#include <memory>

// A button drawn from an SVG picture, with a tooltip and a click. With an
// artwork folder the picture drawn over what lies under the button is kept
// there (ArtworkCache), so that a later start copies it in instead of
// drawing the vector artwork again.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    // ARTWORKFOLDER empty: drawn at every paint.
    PictureButton(const QString &svgResource, const QString &toolTip, const QString &artworkFolder,
                  QWidget *parent = nullptr);
    ~PictureButton() override;
    QSize sizeHint() const override;
    // Draws SVGRESOURCE from now on.
    void setPicture(const QString &svgResource);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSvgRenderer &renderer() const;
    bool drawKept(QPainter &painter, const QRegion &region, const QRectF &area);

    QString m_resource;
    QString m_folder;
    // Read from the SVG when first drawn or measured.
    mutable std::unique_ptr<QSvgRenderer> m_renderer;
    // The last picture drawn, how, and where and over which pixels.
    QImage m_kept;
    QByteArray m_keptHow;
    QByteArray m_keptWhere;
    QImage m_keptUnder;
};
