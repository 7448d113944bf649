/*
 * Makes an RSA key and a certificate by running openssl. The certificate is either self-signed or
 * signed by another TestCertificate's key, and for Expired it is made with a clock set three days
 * back so it has already lapsed. make then reads the certificate's SHA-256 fingerprint. Each
 * failure leaves a message in m_problem and ends make with false.
 */
#include "TestCertificate.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

namespace {

constexpr int opensslMs = 60000;

} // namespace

// Gives openssl's standard output, or nothing with m_problem set.
std::optional<QByteArray> TestCertificate::openssl(const QStringList &arguments, const QString &clockOffset)
{
    QString program = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (program.isEmpty()) {
        m_problem = QStringLiteral("The openssl program is missing (Debian: openssl).");
        return std::nullopt;
    }
    QStringList line = arguments;
    if (!clockOffset.isEmpty()) {
        // faketime runs openssl with its clock shifted by CLOCKOFFSET, e.g. "-3d".
        line = QStringList{QStringLiteral("-f"), clockOffset, program} + arguments;
        program = QStandardPaths::findExecutable(QStringLiteral("faketime"));
        if (program.isEmpty()) {
            m_problem = QStringLiteral("The faketime program is missing (Debian: faketime).");
            return std::nullopt;
        }
    }
    QProcess process;
    process.start(program, line);
    // After 60 s openssl is killed and reaped.
    if (!process.waitForFinished(opensslMs)) {
        m_problem = QStringLiteral("openssl did not end: ") + process.errorString();
        process.kill();
        process.waitForFinished(opensslMs);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The message names only the openssl arguments, not the faketime prefix.
        m_problem = QStringLiteral("openssl %1 failed: %2")
                        .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(process.readAllStandardError()));
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

bool TestCertificate::make(const QString &folder, const QString &name, const QString &commonName,
                           Validity validity, const TestCertificate *issuer)
{
    // Expired: made three days ago and valid one day, so it lapsed two days ago; otherwise it is
    // valid from now for two days.
    const bool expired = validity == Validity::Expired;
    const QString days = expired ? QStringLiteral("1") : QStringLiteral("2");
    const QString clockOffset = expired ? QStringLiteral("-3d") : QString();
    const QDir dir(folder);
    m_certificate = dir.filePath(name + QStringLiteral(".pem"));
    m_key = dir.filePath(name + QStringLiteral(".key"));
    const QString subject = QStringLiteral("/CN=") + commonName;
    if (!issuer) {
        // req -x509 makes the key and a self-signed certificate in one step.
        if (!openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"), subject,
                      QStringLiteral("-days"), days, QStringLiteral("-keyout"), m_key, QStringLiteral("-out"),
                      m_certificate},
                     clockOffset))
            return false;
    } else {
        const QString request = dir.filePath(name + QStringLiteral(".csr"));
        // A signing request comes first, then the issuer's key signs it; only the signing runs
        // with the shifted clock, since that sets the validity dates.
        if (!openssl({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                      QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-subj"), subject,
                      QStringLiteral("-keyout"), m_key, QStringLiteral("-out"), request})
            || !openssl({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                         QStringLiteral("-CA"), issuer->certificateFile(), QStringLiteral("-CAkey"), issuer->keyFile(),
                         QStringLiteral("-CAcreateserial"), QStringLiteral("-days"), days, QStringLiteral("-out"),
                         m_certificate},
                        clockOffset))
            return false;
    }
    const std::optional<QByteArray> shown =
        openssl({QStringLiteral("x509"), QStringLiteral("-in"), m_certificate, QStringLiteral("-noout"),
                 QStringLiteral("-fingerprint"), QStringLiteral("-sha256")});
    if (!shown)
        return false;
    // "sha256 Fingerprint=AB:CD:..." (upper-case SHA256 in older versions)
    const qsizetype equals = shown->indexOf('=');
    if (equals < 0) {
        m_problem = QStringLiteral("openssl showed no fingerprint: ") + QString::fromLocal8Bit(*shown);
        return false;
    }
    // The text after '=' in upper case, e.g. "AB:CD:...", colons kept.
    m_sha256 = QString::fromLatin1(shown->mid(equals + 1).trimmed()).toUpper();
    return true;
}
