#pragma once

#include <QPixmap>
#include <QWidget>

// The help window: one picture of help text.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    explicit frmHelp(QWidget *parent = nullptr);

    static constexpr int pictureWidth = 750;
    static constexpr int pictureHeight = 560;
    const QPixmap &picture() const { return m_picture; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
