#pragma once

#include <QString>
#include <optional>

// Whether the program starts with the user's desktop session, in the tray:
// an entry in the desktop's autostart folder (the Run key on Windows) that
// starts this executable with "-m". Its state is whatever the file system
// says; nothing is remembered elsewhere.
class AutostartEntry
{
public:
    // FOLDER is the autostart folder, EXECUTABLE the program to start.
    AutostartEntry(QString folder, QString executable);
    // The current user's autostart folder and this executable.
    static AutostartEntry forThisUser();

    bool isEnabled() const;
    // Writes or removes the entry; the reason in plain words when that failed.
    std::optional<QString> setEnabled(bool on) const;

    QString filePath() const;
    // The entry's text for EXECUTABLE; none when EXECUTABLE holds a control
    // character other than a newline, tab or carriage return, which no
    // desktop entry can express.
    static std::optional<QString> desktopEntry(const QString &executable);

private:
    QString m_folder;
    QString m_executable;
};
