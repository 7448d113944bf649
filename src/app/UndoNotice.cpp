/*
 * Shows a dark, rounded notice frame made of a label and an Undo button, hidden until one of the
 * show calls runs. showDeleted and showNote set the label's text, show or hide the button, fit the
 * frame to the new text and raise it over its siblings. showKept turns a set of changed task parts
 * into one sentence and hands it to showNote. A click on Undo is passed on as undoClicked.
 */
#include "app/UndoNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

UndoNotice::UndoNotice(QWidget *parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_undo(new QPushButton(QStringLiteral("Undo"), this))
{
    // The style sheet's #undoNotice selector matches this name, so the dark background and
    // rounding go to the frame alone and not to its children.
    setObjectName(QStringLiteral("undoNotice"));
    setStyleSheet(QStringLiteral("#undoNotice { background: rgb(33, 37, 43); border-radius: 4px; }"
                                 "QLabel { color: white; }"
                                 "QPushButton { color: rgb(120, 190, 255); font-weight: bold; border: none;"
                                 " background: transparent; padding: 0 4px; }"
                                 "QPushButton:focus { text-decoration: underline; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 3, 6, 3);
    layout->setSpacing(8);
    layout->addWidget(m_text);
    layout->addWidget(m_undo);
    m_undo->setCursor(Qt::PointingHandCursor);
    m_undo->setToolTip(QStringLiteral("Put the deleted tasks back (Ctrl+Z)"));
    connect(m_undo, &QPushButton::clicked, this, &UndoNotice::undoClicked);
    hide();
}

void UndoNotice::showDeleted(int count)
{
    m_text->setText(count == 1 ? QStringLiteral("1 task deleted.") : QStringLiteral("%1 tasks deleted.").arg(count));
    m_undo->show();
    // Sizing before showing makes the frame fit the new text; raise keeps it above the sibling
    // widgets it overlaps.
    adjustSize();
    show();
    raise();
}

void UndoNotice::showKept(TaskParts parts)
{
    struct Name
    {
        TaskPart part;
        const char *name;
        const char *yours; // what the user kept of that part
    };
    // The order here is the order of the names in the sentence. Only the last matching entry's
    // word survives in yours, and it is used only when one part is named.
    static constexpr Name names[] = {{TaskPart::Subject, "subject", "text"},  {TaskPart::DueDate, "due date", "date"},
                                     {TaskPart::StartDate, "start date", "date"}, {TaskPart::Category, "category", "choice"},
                                     {TaskPart::Status, "status", "choice"},    {TaskPart::Notes, "notes", "text"},
                                     {TaskPart::Reminder, "reminder", "reminder"}};
    QStringList changed;
    QString yours;
    for (const Name &name : names) {
        if (parts & name.part) {
            changed << QLatin1String(name.name);
            yours = QLatin1String(name.yours);
        }
    }
    // With no known part nothing is shown, and any notice already up stays as it is.
    if (changed.isEmpty())
        return;
    // Example: Subject, Category and Notes give "Subject, category and notes were also changed…";
    // Notes alone gives "Notes were also changed on another device; your text was kept."
    QString list = changed.takeLast();
    const bool several = !changed.isEmpty();
    if (several)
        list = changed.join(QStringLiteral(", ")) + QStringLiteral(" and ") + list;
    list[0] = list[0].toUpper();
    if (several)
        showNote(QStringLiteral("%1 were also changed on another device; your changes were kept.").arg(list));
    else
        showNote(QStringLiteral("%1 %2 also changed on another device; your %3 was kept.")
                     .arg(list, parts == TaskParts(TaskPart::Notes) ? QStringLiteral("were") : QStringLiteral("was"), yours));
}

void UndoNotice::showNote(const QString &text)
{
    m_text->setText(text);
    m_undo->hide();
    adjustSize();
    show();
    raise();
}
