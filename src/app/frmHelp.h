#pragma once

#include <QPixmap>
#include <QWidget>

class QLabel;

// The help window: one picture of help text and, under it, the database
// file in use, so that the user knows which file to back up.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    explicit frmHelp(const QString &databasePath, QWidget *parent = nullptr);

    static constexpr int pictureWidth = 750;
    static constexpr int pictureHeight = 560;
    const QPixmap &picture() const { return m_picture; }

    QLabel *lblDatabase;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QPixmap m_picture;
};
