#pragma once

#include <QFrame>

class QLabel;
class QPushButton;

// A short line over the task grid after a delete: "3 tasks deleted. Undo".
class UndoNotice : public QFrame
{
    Q_OBJECT
public:
    explicit UndoNotice(QWidget *parent);

    // Shows the notice for COUNT deleted tasks.
    void showDeleted(int count);

    QLabel *text() const { return m_text; }
    QPushButton *undoButton() const { return m_undo; }

signals:
    void undoClicked();

private:
    QLabel *m_text;
    QPushButton *m_undo;
};
