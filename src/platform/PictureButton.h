#pragma once

#include <QAbstractButton>
#include <QSvgRenderer>

// A button drawn from an SVG picture, with a tooltip and a click.
class PictureButton : public QAbstractButton
{
    Q_OBJECT
public:
    PictureButton(const QString &svgResource, const QString &toolTip, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // Draws SVGRESOURCE from now on.
    void setPicture(const QString &svgResource);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QSvgRenderer m_renderer;
};
