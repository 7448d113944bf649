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

ResultSet::Data &ResultSet::data()
{
    if (!m_data)
        m_data = std::make_shared<Data>();
    else if (m_data.use_count() > 1)
        m_data = std::make_shared<Data>(*m_data);
    return *m_data;
}

void ResultSet::append(const Cell &cell)
{
    Data &d = data();
    if (m_size % cellsPerBlock == 0) {
        d.cells.emplace_back();
        d.cells.back().reserve(size_t(cellsPerBlock));
    }
    d.cells.back().push_back(cell);
    ++m_size;
}

void ResultSet::appendNull()
{
    Cell c{};
    c.kind = Null;
    append(c);
}

void ResultSet::appendInteger(qint64 value)
{
    Cell c{};
    c.value.integer = value;
    c.kind = Integer;
    append(c);
}

void ResultSet::appendReal(double value)
{
    Cell c{};
    c.value.real = value;
    c.kind = Real;
    append(c);
}

void ResultSet::appendText(QByteArrayView utf8)
{
    appendBytes(Text, utf8);
}

void ResultSet::appendBlob(QByteArrayView bytes)
{
    appendBytes(Blob, bytes);
}

void ResultSet::appendBytes(Kind kind, QByteArrayView bytes)
{
    Data &d = data();
    // A block is filled up to its reserve and never grown; a value longer
    // than a block gets a block of its own.
    const size_t size = size_t(bytes.size());
    if (d.bytes.empty() || d.bytes.back().size() + size > d.bytes.back().capacity()) {
        d.bytes.emplace_back();
        d.bytes.back().reserve(std::max(size_t(bytesPerBlock), size));
    }
    std::vector<char> &block = d.bytes.back();
    Cell c{};
    c.value.span = {quint32(d.bytes.size() - 1), quint32(block.size())};
    c.size = quint32(size);
    c.kind = kind;
    block.insert(block.end(), bytes.data(), bytes.data() + size);
    append(c);
}
