#pragma once

#include <QString>
#include <stdexcept>

// A failed file operation: a number and a description for the message.
class FileError : public std::runtime_error
{
public:
    FileError(int number, const QString &description)
        : std::runtime_error(description.toStdString())
        , m_number(number)
        , m_description(description)
    {
    }
    int number() const noexcept { return m_number; }
    const QString &description() const noexcept { return m_description; }

private:
    int m_number;
    QString m_description;
};

// File copy, existence test and delete.
namespace FileOps {

bool exists(const QString &path);
// Copies FROM over TO with FROM's permission bits. TO is replaced in one
// step, so it is never left half-written. Throws FileError.
void copyReplacing(const QString &from, const QString &to);
// Writes BYTES as the whole of PATH, creating or replacing it. Where the
// folder allows, the old file is replaced in one step. Throws FileError.
void writeReplacing(const QString &path, const QByteArray &bytes);
// Deletes PATH, also when it is read-only. Throws FileError.
void removeForced(const QString &path);

} // namespace FileOps
