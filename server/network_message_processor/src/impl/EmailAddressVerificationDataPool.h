#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

namespace network_message_processor_impl {

// One pending e-mail verification code: the user name it was asked for, the
// address it was mailed to and the code. Null only for "not found".
class EmailAddressVerificationData
{
public:
    EmailAddressVerificationData() = default;
    EmailAddressVerificationData(const QString& userName, const QString& emailAddress,
        const QString& verificationCode, qint64 createdUtcMillis);

    bool isNull() const { return m_isNull; }
    const QString& userName() const { return m_userName; }
    const QString& emailAddress() const { return m_emailAddress; }
    const QString& verificationCode() const { return m_verificationCode; }
    qint64 createdUtcMillis() const { return m_createdUtcMillis; }

    // True when the entry exists and the three texts equal these exactly.
    bool matches(const QString& userName, const QString& emailAddress, const QString& verificationCode) const;

    // The code itself is never printed.
    QString toString() const;

private:
    bool m_isNull = true;
    QString m_userName;
    QString m_emailAddress;
    QString m_verificationCode;
    qint64 m_createdUtcMillis = 0;
};

// The verification codes of the last five minutes, in memory only: at most
// one per user name and one per address (exact comparison), oldest first.
// It also counts the verification mails in flight, so that people without
// an account cannot make the server open SMTP sessions without bound. One
// pool per server object, its child, made on first use. Main thread only.
class EmailAddressVerificationDataPool : public QObject
{
    Q_OBJECT

public:
    // A code is kept through this many milliseconds after its creation.
    static constexpr qint64 kLifetimeMillis = 300000;
    static constexpr int kSweepIntervalMillis = 1000;
    // Past this the oldest entry makes room for the new one.
    static constexpr int kMaxEntries = 10000;
    static constexpr int kMaxMailsInFlight = 100;

    // The pool among the direct children of parent (the server), created
    // there on the first call.
    static EmailAddressVerificationDataPool* instance(QObject* parent);

    // Sweeps, drops the entries of the same user name or the same address,
    // and appends a new entry with a fresh 16-hex-digit code from the
    // cryptographic source.
    EmailAddressVerificationData createVerificationData(const QString& userName, const QString& emailAddress);
    // The entry of that user name (exact comparison), or null when there is
    // none or it has outlived its lifetime, whether or not the sweep has
    // run since.
    EmailAddressVerificationData verificationData(const QString& userName) const;

    // Takes one of the places for a verification mail; false when all are
    // taken. Every true is matched by one releaseMailSlot.
    bool reserveMailSlot();
    void releaseMailSlot();
    int mailsInFlight() const { return m_mailsInFlight; }

    int size() const { return int(m_entries.size()); }

    // For tests: the clock the pool reads instead of the system's.
    void setClock(std::function<qint64()> clock);

public slots:
    // Removes every entry older than its lifetime.
    void service();

private:
    explicit EmailAddressVerificationDataPool(QObject* parent);
    bool isExpired(const EmailAddressVerificationData& data, qint64 nowUtcMillis) const;
    qint64 now() const;

    QList<EmailAddressVerificationData> m_entries;
    QTimer* m_timer = nullptr;
    std::function<qint64()> m_clock;
    int m_mailsInFlight = 0;
};

} // namespace network_message_processor_impl
