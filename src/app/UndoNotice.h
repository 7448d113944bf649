#pragma once

#include "store/TaskParts.h"

#include <QFrame>

class QLabel;
class QPushButton;

// A short line over the task grid after a delete: "3 tasks deleted. Undo";
// or a line of what a save or an undo could not do as asked, without Undo.
class UndoNotice : public QFrame
{
    Q_OBJECT
public:
    explicit UndoNotice(QWidget *parent);

    // Shows the notice for COUNT deleted tasks.
    void showDeleted(int count);
    // Says that PARTS, changed by the user, were also changed on another
    // device (or by another program) and that the user's were kept.
    void showKept(TaskParts parts);
    // Says TEXT, without Undo.
    void showNote(const QString &text);

    QLabel *text() const { return m_text; }
    QPushButton *undoButton() const { return m_undo; }

signals:
    void undoClicked();

private:
    QLabel *m_text;
    QPushButton *m_undo;
};
