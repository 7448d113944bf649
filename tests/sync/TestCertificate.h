#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// A certificate and its key, made by the openssl program in a folder of the
// test's, either self-signed or signed by another TestCertificate standing
// for an authority, with the fingerprint openssl computes for it.
class TestCertificate
{
public:
    enum class Validity {
        Current, // from now for two days
        Expired, // for one day, three days ago (made under faketime)
    };
    // NAME.pem and NAME.key in FOLDER, for COMMONNAME, without alternative
    // names, signed by ISSUER (or by itself when none); false with
    // problem() when openssl failed.
    bool make(const QString &folder, const QString &name, const QString &commonName,
              Validity validity = Validity::Current, const TestCertificate *issuer = nullptr);

    QString certificateFile() const { return m_certificate; }
    QString keyFile() const { return m_key; }
    // As `openssl x509 -fingerprint -sha256` shows it: "AB:CD:...".
    QString sha256() const { return m_sha256; }
    QString problem() const { return m_problem; }

private:
    // Runs openssl with ARGUMENTS, for a bounded time, with the clock set
    // back by CLOCKOFFSET (faketime's form) when given; its output, or nothing.
    std::optional<QByteArray> openssl(const QStringList &arguments, const QString &clockOffset = {});

    QString m_certificate;
    QString m_key;
    QString m_sha256;
    QString m_problem;
};
