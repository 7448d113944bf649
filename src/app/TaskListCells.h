#pragma once

#include "platform/FlexGridCells.h"
#include "store/ResultSet.h"

#include <QDate>
#include <QStringList>
#include <vector>

// The task grid's cells after a fill: the header texts in row 0, one row per
// task of the result in its order, then empty rows up to the grid's last
// one. A task's cells are yellow when it is overdue or "Completed", white
// otherwise, and only where the value is not null; every body row is striped
// by its parity. Texts are made when the grid asks for them.
class TaskListCells final : public FlexGridCells
{
public:
    TaskListCells(const ResultSet &tasks, const QStringList &headers, const QDate &today);

    QString text(int row, int col) const override;
    QRgb foreColor(int row, int col) const override;
    QRgb backColor(int row, int col) const override;

private:
    bool isTaskCell(int row, int col) const;

    ResultSet m_tasks;
    QStringList m_headers;
    // Per task: the index of its due date's text, and whether it stands out.
    std::vector<QString> m_dueTexts;
    std::vector<bool> m_overdue; // per due text
    std::vector<quint32> m_dueText;
    std::vector<bool> m_highlighted;
};
