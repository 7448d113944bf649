#include "app/TaskListCells.h"

#include "platform/FlexGrid.h"
#include "store/DateText.h"

#include <QHash>

namespace {

const QRgb highlightText = FlexGrid::cellColor(QColor(255, 255, 0));
const QRgb normalText = FlexGrid::cellColor(QColor(255, 255, 255));
const QRgb evenRow = FlexGrid::cellColor(QColor(30, 89, 156));
const QRgb oddRow = FlexGrid::cellColor(QColor(43, 97, 157));

// QVariant::isNull(), answered at once for the two kinds a column of the
// list holds, which are never null once they hold a value.
bool isNullCell(const QVariant &value)
{
    const int type = value.typeId();
    if (type == QMetaType::QString || type == QMetaType::LongLong)
        return false;
    return value.isNull();
}

// A cell's text as QVariant::toString() gives it, without its general
// conversion for the two kinds a column of the list holds.
QString cellText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return *static_cast<const QString *>(value.constData());
    case QMetaType::LongLong:
        return QString::number(*static_cast<const qlonglong *>(value.constData()));
    default:
        return value.toString();
    }
}

} // namespace

TaskListCells::TaskListCells(const ResultSet &tasks, const QStringList &headers, const QDate &today)
    : m_tasks(tasks)
    , m_headers(headers)
{
    const int taskRows = tasks.rowCount();
    const bool hasStatus = tasks.columnCount() > 3;
    const QString completed = QStringLiteral("Completed");
    m_dueText.reserve(size_t(taskRows));
    m_highlighted.reserve(size_t(taskRows));
    // Due dates repeat across many tasks: each distinct one is read and
    // written out once. The list comes by due date, so a row mostly shares
    // the text (one shared string, see Statement::readAll) of the row before.
    QHash<QString, quint32> known;
    QString lastDue;
    quint32 due = 0;
    for (int r = 0; r < taskRows; ++r) {
        const QString stored = cellText(tasks.value(r, 0));
        if (r == 0 || stored.constData() != lastDue.constData() || stored.size() != lastDue.size()) {
            const auto found = known.constFind(stored);
            if (found != known.constEnd()) {
                due = found.value();
            } else {
                const QDateTime when = DateText::parseStored(stored);
                due = quint32(m_dueTexts.size());
                m_dueTexts.push_back(when.isValid() ? DateText::usText(when) + QStringLiteral(", ")
                                                          + DateText::weekdayAbbreviation(when.date())
                                                    : stored);
                m_overdue.push_back(when.isValid() && when.date() < today);
                known.insert(stored, due);
            }
            lastDue = stored;
        }
        m_dueText.push_back(due);
        m_highlighted.push_back(m_overdue[due] || (hasStatus && cellText(tasks.value(r, 3)) == completed));
    }
}

bool TaskListCells::isTaskCell(int row, int col) const
{
    return row >= 1 && row <= m_tasks.rowCount() && col < m_tasks.columnCount()
        && !isNullCell(m_tasks.value(row - 1, col));
}

QString TaskListCells::text(int row, int col) const
{
    if (row == 0)
        return col < m_headers.size() ? m_headers[col] : QString();
    if (!isTaskCell(row, col))
        return QString();
    return col == 0 ? m_dueTexts[m_dueText[size_t(row - 1)]] : cellText(m_tasks.value(row - 1, col));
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
