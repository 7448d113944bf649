#include "app/UndoNotice.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

UndoNotice::UndoNotice(QWidget *parent)
    : QFrame(parent)
    , m_text(new QLabel(this))
    , m_undo(new QPushButton(QStringLiteral("Undo"), this))
{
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
    adjustSize();
    show();
    raise();
}
