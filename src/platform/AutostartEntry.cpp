/*
 * Switches starting the program with the user's session on or off: on Windows as a value named
 * after the program under the current user's Run registry key, elsewhere as a .desktop file in the
 * autostart folder. Whether it is on is read back each time from the registry or from the file's
 * existence. desktopEntry builds the file's text with the executable quoted by execArgument, and
 * setEnabled returns a readable reason on failure or none on success.
 */
#include "platform/AutostartEntry.h"

#include "platform/AppIdentity.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

namespace {

#ifdef Q_OS_WIN
// Read and written through QSettings in the native format, so this path names the registry key
// itself.
const QString runKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
#endif

// One argument of an Exec line: quoted, with the characters that quoting
// reserves escaped; then escaped again as a desktop entry string value
// (backslash, newline, tab, carriage return) and with % doubled, which
// would start a field code. None when ARGUMENT holds another control
// character: no string value can hold one.
std::optional<QString> execArgument(const QString &argument)
{
    QString value;
    // Each character is escaped twice, once for the quoted Exec argument and once for the string
    // value: for example a$b becomes "a\\$b", and a single backslash becomes four.
    for (const QChar c : argument) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            value += QStringLiteral("\\\\");
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        case '%':
            value += QStringLiteral("%%");
            break;
        default:
            // Any other control character ends the whole call with none, so a partly escaped
            // argument is never returned.
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                return std::nullopt;
            value += c;
        }
    }
    return QLatin1Char('"') + value + QLatin1Char('"');
}

} // namespace

AutostartEntry::AutostartEntry(QString folder, QString executable)
    : m_folder(std::move(folder))
    , m_executable(std::move(executable))
{
}

AutostartEntry AutostartEntry::forThisUser()
{
    // The autostart folder sits inside the user's generic config location.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return AutostartEntry(QDir(config).filePath(QStringLiteral("autostart")),
                          QCoreApplication::applicationFilePath());
}

QString AutostartEntry::filePath() const
{
    // The file name comes from the program's id, the same id the entry names as its icon.
    return QDir(m_folder).filePath(QLatin1String(AppIdentity::id) + QStringLiteral(".desktop"));
}

std::optional<QString> AutostartEntry::desktopEntry(const QString &executable)
{
    const std::optional<QString> program = execArgument(QDir::toNativeSeparators(executable));
    if (!program)
        return std::nullopt;
    // The three-argument arg substitutes all placeholders in one pass, so a %% left in the quoted
    // program is not read as another placeholder.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=%1\n"
                          "Comment=Task manager with reminders, waiting in the tray\n"
                          "Exec=%2 -m\n"
                          "Icon=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(QLatin1String(AppIdentity::name), *program, QLatin1String(AppIdentity::id));
}

#ifdef Q_OS_WIN
bool AutostartEntry::isEnabled() const
{
    // Enabled means only that a value with the program's name exists; its command is not compared
    // with this executable.
    return QSettings(runKey, QSettings::NativeFormat).contains(QLatin1String(AppIdentity::name));
}

std::optional<QString> AutostartEntry::setEnabled(bool on) const
{
    QSettings run(runKey, QSettings::NativeFormat);
    if (on)
        run.setValue(QLatin1String(AppIdentity::name),
                     QLatin1Char('"') + QDir::toNativeSeparators(m_executable) + QStringLiteral("\" -m"));
    else
        run.remove(QLatin1String(AppIdentity::name));
    // sync writes the change now, so status reports a failure of this very call.
    run.sync();
    if (run.status() != QSettings::NoError)
        return QStringLiteral("The Windows registry key %1 could not be changed.").arg(runKey);
    return std::nullopt;
}
#else
bool AutostartEntry::isEnabled() const
{
    return QFileInfo::exists(filePath());
}

std::optional<QString> AutostartEntry::setEnabled(bool on) const
{
    const QString path = QDir::toNativeSeparators(filePath());
    // Turning off an entry that does not exist counts as success.
    if (!on) {
        QFile file(filePath());
        if (file.exists() && !file.remove())
            return QStringLiteral("The autostart entry %1 could not be removed: %2.").arg(path, file.errorString());
        return std::nullopt;
    }
    const std::optional<QString> entry = desktopEntry(m_executable);
    if (!entry)
        return QStringLiteral("Dayloom cannot start with the desktop from %1: its path holds a control character, "
                              "which an autostart entry cannot hold. Move Dayloom to another folder.")
            .arg(QDir::toNativeSeparators(m_executable));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(m_folder))
        return QStringLiteral("The autostart folder %1 could not be made.").arg(QDir::toNativeSeparators(m_folder));
    // QSaveFile writes beside the target and replaces it on commit, so an existing entry is never
    // left half-written.
    QSaveFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(entry->toUtf8()) < 0 || !file.commit())
        return QStringLiteral("The autostart entry %1 could not be written: %2.").arg(path, file.errorString());
    return std::nullopt;
}
#endif
