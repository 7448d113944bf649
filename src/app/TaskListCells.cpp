#include "app/TaskListCells.h"

#include "platform/FlexGrid.h"
#include "store/DateText.h"

#include <QHash>

namespace {

const QRgb highlightText = FlexGrid::cellColor(QColor(255, 255, 0));
const QRgb normalText = FlexGrid::cellColor(QColor(255, 255, 255));
const QRgb evenRow = FlexGrid::cellColor(QColor(30, 89, 156));
const QRgb oddRow = FlexGrid::cellColor(QColor(43, 97, 157));

} // namespace

TaskListCells::TaskListCells(const ResultSet &tasks, const QStringList &headers, const QDate &today)
    : m_tasks(tasks)
    , m_headers(headers)
{
    const int taskRows = tasks.rowCount();
    const bool hasStatus = tasks.columnCount() > 3;
    const QByteArrayView completed("Completed");
    m_dueText.reserve(size_t(taskRows));
    m_highlighted.reserve(size_t(taskRows));
    // Due dates repeat across many tasks: each distinct one is read and
    // written out once, found by its stored bytes. The list comes by due
    // date, so a row mostly has the due date of the row before.
    QHash<QByteArray, quint32> known;
    QByteArray lastDue;
    QByteArray converted;
    quint32 due = 0;
    for (int r = 0; r < taskRows; ++r) {
        // A due date stored as anything but text is shown as its text.
        QByteArrayView stored;
        if (tasks.isText(r, 0)) {
            stored = tasks.utf8(r, 0);
        } else {
            converted = tasks.value(r, 0).toString().toUtf8();
            stored = converted;
        }
        if (r == 0 || stored != QByteArrayView(lastDue)) {
            const auto found = known.constFind(QByteArray::fromRawData(stored.data(), stored.size()));
            if (found != known.constEnd()) {
                due = found.value();
            } else {
                const QString text = QString::fromUtf8(stored);
                const QDateTime when = DateText::parseStored(text);
                due = quint32(m_dueTexts.size());
                m_dueTexts.push_back(when.isValid() ? DateText::usText(when) + QStringLiteral(", ")
                                                          + DateText::weekdayAbbreviation(when.date())
                                                    : text);
                m_overdue.push_back(when.isValid() && when.date() < today);
                known.insert(stored.toByteArray(), due);
            }
            lastDue = stored.toByteArray();
        }
        m_dueText.push_back(due);
        m_highlighted.push_back(m_overdue[due] || (hasStatus && tasks.isText(r, 3) && tasks.utf8(r, 3) == completed));
    }
}

bool TaskListCells::isTaskCell(int row, int col) const
{
    return row >= 1 && row <= m_tasks.rowCount() && col < m_tasks.columnCount() && !m_tasks.isNull(row - 1, col);
}

QString TaskListCells::text(int row, int col) const
{
    if (row == 0)
        return col < m_headers.size() ? m_headers[col] : QString();
    if (!isTaskCell(row, col))
        return QString();
    return col == 0 ? m_dueTexts[m_dueText[size_t(row - 1)]] : m_tasks.value(row - 1, col).toString();
}

QRgb TaskListCells::foreColor(int row, int col) const
{
    if (!isTaskCell(row, col))
        return 0;
    return m_highlighted[size_t(row - 1)] ? highlightText : normalText;
}

QRgb TaskListCells::backColor(int row, int col) const
{
    if (row < 1 || col >= m_tasks.columnCount())
        return 0;
    return row % 2 == 0 ? evenRow : oddRow;
}
