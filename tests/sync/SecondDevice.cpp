/*
 * Drives a task list as a second client: each call starts the Python helper script once, with the
 * list URL, user and password followed by command words. run waits for it and gives its trimmed
 * standard output. A failure, meaning a timeout, crash or nonzero exit, is recorded in m_error.
 * list and batch parse that output as newline-separated, tab-separated text.
 */
#include "SecondDevice.h"

#include <QProcess>

SecondDevice::SecondDevice(const QUrl &list, const QString &user, const QString &password)
    : m_list(list)
    , m_user(user)
    , m_password(password)
{
}

bool SecondDevice::create(const QString &uid, const QString &summary, QString *href)
{
    // The script's output, the new object's href, lands in HREF.
    return run({QStringLiteral("create"), uid, summary}, href);
}

bool SecondDevice::edit(const QString &href, const QString &summary)
{
    return run({QStringLiteral("edit"), href, summary});
}

bool SecondDevice::remove(const QString &href)
{
    return run({QStringLiteral("delete"), href});
}

bool SecondDevice::set(const QString &href, const QString &name, const QString &value)
{
    return run({QStringLiteral("set"), href, name, value});
}

bool SecondDevice::add(const QString &href, const QString &name, const QString &value)
{
    return run({QStringLiteral("add"), href, name, value});
}

QString SecondDevice::show(const QString &href)
{
    QString text;
    return run({QStringLiteral("show"), href}, &text) ? text : QString();
}

std::optional<QList<SecondDevice::Entry>> SecondDevice::list()
{
    QString text;
    if (!run({QStringLiteral("list")}, &text))
        return std::nullopt;
    QList<Entry> entries;
    // One entry per nonempty line of href, uid and summary; missing fields come out empty.
    for (const QString &line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList parts = line.split(QLatin1Char('\t'));
        entries << Entry{parts.value(0), parts.value(1), parts.value(2)};
    }
    return entries;
}

std::optional<QStringList> SecondDevice::batch(const QList<QStringList> &commands)
{
    QByteArray input;
    for (const QStringList &words : commands)
        input += words.join(QLatin1Char('\t')).toUtf8() + '\n';
    QString text;
    if (!run({QStringLiteral("batch")}, &text, input))
        return std::nullopt;
    QStringList answers = text.split(QLatin1Char('\n'));
    // Three commands need exactly three answer lines; any other count fails with the whole output
    // kept in m_error.
    if (answers.size() != commands.size()) {
        m_error = QStringLiteral("%1 answers to %2 commands: %3").arg(answers.size()).arg(commands.size()).arg(text);
        return std::nullopt;
    }
    return answers;
}

bool SecondDevice::run(const QStringList &arguments, QString *output, const QByteArray &input)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 QStringList{QStringLiteral(DAYLOOM_SYNC_FIXTURES "/second_device.py"), m_list.toString(), m_user,
                             m_password}
                     + arguments);
    python.write(input);
    python.closeWriteChannel();
    // After 60 s the script is killed and reaped before failing.
    if (!python.waitForFinished(60000)) {
        python.kill();
        python.waitForFinished();
        m_error = QStringLiteral("second_device.py did not finish");
        return false;
    }
    const QString out = QString::fromUtf8(python.readAllStandardOutput()).trimmed();
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        // The error holds standard output followed by standard error.
        m_error = out + QString::fromUtf8(python.readAllStandardError());
        return false;
    }
    if (output)
        *output = out;
    return true;
}
