#pragma once

#include <QString>
#include <QList>
#include <QUrl>
#include <optional>

// Python's caldav as a second device on the same task list
// (second_device.py beside this file, run by Debian's python3).
class SecondDevice
{
public:
    SecondDevice(const QUrl &list, const QString &user, const QString &password);

    // Each gives false and keeps the output in error() when the script fails.
    bool create(const QString &uid, const QString &summary, QString *href);
    bool edit(const QString &href, const QString &summary);
    bool remove(const QString &href);
    // NAME replaced by VALUE (removed when empty), or added beside those there.
    bool set(const QString &href, const QString &name, const QString &value);
    bool add(const QString &href, const QString &name, const QString &value);
    // The object's iCalendar text; empty when the script fails.
    QString show(const QString &href);
    struct Entry
    {
        QString href;
        QString uid;
        QString summary;
    };
    // Every task on the list; nothing when the script fails (see error()).
    std::optional<QList<Entry>> list();
    // COMMANDS (each its words, as the commands above, a path "@K" picking
    // the K-th task by summary) in one process: one answer per command,
    // "ok<TAB>output", "gone" or "error<TAB>why"; nothing when the script
    // fails as a whole.
    std::optional<QStringList> batch(const QList<QStringList> &commands);
    QString error() const { return m_error; }

private:
    bool run(const QStringList &arguments, QString *output = nullptr, const QByteArray &input = {});

    QUrl m_list;
    QString m_user;
    QString m_password;
    QString m_error;
};
