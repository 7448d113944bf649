#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The sync account's password: in the system's keychain (the Secret Service
// on Linux, the Credential Manager on Windows), never in the database, the
// settings or a log. Where no keychain answers, a password given in this run
// is kept in memory only, so the user is asked once per run.
class PasswordKeeper : public QObject
{
    Q_OBJECT
public:
    // SERVICE names the program to the keychain.
    explicit PasswordKeeper(const QString &service, QObject *parent = nullptr);

    struct Found
    {
        std::optional<QString> password; // none: ask the user
        bool fromKeychain = false;
        // A keychain answered, with the password or without: false where
        // none runs, and a password given is kept only until Dayloom ends.
        bool keychain = false;
    };
    struct Kept
    {
        bool inKeychain = false;
        QString problem; // why not, in plain words; empty when kept there
    };

    // Each callback runs once, later, from the event loop.
    void read(const QString &server, const QString &user, std::function<void(const Found &)> done);
    void keep(const QString &server, const QString &user, const QString &password,
              std::function<void(const Kept &)> done);
    void forget(const QString &server, const QString &user, std::function<void()> done);

    static QString keyFor(const QString &server, const QString &user);

private:
    QString m_service;
    QHash<QString, QString> m_thisRun; // only where the keychain did not take it
};
