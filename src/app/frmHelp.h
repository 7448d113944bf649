#pragma once

#include <QWidget>

class QLabel;
class QTextBrowser;

// The help window: the user guide (docs/user-guide.md, compiled in when the
// program is built) and, under it, the database file in use, so that the
// user knows which file to back up. Escape closes it.
class frmHelp : public QWidget
{
    Q_OBJECT
public:
    explicit frmHelp(const QString &databasePath, QWidget *parent = nullptr);

    // The user guide's Markdown text as this program was built with it.
    static QString guideText();

    QTextBrowser *txtGuide;
    QLabel *lblDatabase;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The line naming the database, broken to the label's width.
    void wrapDatabaseLine();

    QString m_databaseLine;
};
