#include "store/ResultSet.h"

ResultSet::ResultSet(QStringList columns)
    : m_columns(std::move(columns))
{
}

QVariant ResultSet::value(int row, int column) const
{
    const Cell &c = cell(row, column);
    switch (c.kind) {
    case Integer:
        return QVariant(qint64(c.value.integer));
    case Real:
        return QVariant(c.value.real);
    case Text: {
        const QByteArrayView text = bytes(c);
        return QVariant(QString::fromUtf8(text.data(), text.size()));
    }
    case Blob: {
        // SQLite gives no bytes at all for an empty blob.
        const QByteArrayView blob = bytes(c);
        return QVariant(blob.isEmpty() ? QByteArray() : QByteArray(blob.data(), blob.size()));
    }
    case Null:
        break;
    }
    return QVariant();
}

int ResultSet::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

QVariant ResultSet::value(int row, const QString &column) const
{
    const int index = columnIndex(column);
    return index < 0 ? QVariant() : value(row, index);
}

QByteArrayView ResultSet::utf8(int row, int column) const
{
    const Cell &c = cell(row, column);
    return c.kind == Text ? bytes(c) : QByteArrayView();
}

QByteArrayView ResultSet::bytes(const Cell &cell) const
{
    return QByteArrayView(m_data->bytes[cell.value.span.block].data() + cell.value.span.offset,
                          qsizetype(cell.size));
}

void ResultSet::detach()
{
    if (!m_data)
        m_data = std::make_shared<Data>();
    else if (m_data.use_count() != 1)
        m_data = std::make_shared<Data>(*m_data);
}

void ResultSet::prepareCells()
{
    detach();
    if (m_size % cellsPerBlock == 0) {
        m_data->cells.emplace_back();
        m_data->cells.back().reserve(size_t(cellsPerBlock));
    }
}

void ResultSet::prepareBytes(size_t size)
{
    detach();
    // A block is filled up to its reserve and never grown, so the bytes
    // never move; a value longer than a block gets a block of its own.
    std::vector<std::vector<char>> &blocks = m_data->bytes;
    if (blocks.empty() || blocks.back().size() + size > blocks.back().capacity()) {
        blocks.emplace_back();
        blocks.back().reserve(std::max(size_t(bytesPerBlock), size));
    }
}

void ResultSet::appendInteger(qint64 value)
{
    Cell cell{};
    cell.value.integer = value;
    cell.kind = Integer;
    append(cell);
}

void ResultSet::appendReal(double value)
{
    Cell cell{};
    cell.value.real = value;
    cell.kind = Real;
    append(cell);
}
