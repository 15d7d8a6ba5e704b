/*
 * Drives one connection from its first server line to an authenticated session, as a state machine
 * fed by the socket's newSmtpLine. onNewSmtpLine collects EHLO extension lines and, on the last
 * line of each reply, hands that line to the handler of the current waiting state. The handlers
 * pick the next state, and setState writes each sending state's command and moves straight on to
 * the matching waiting state. STARTTLS swaps the plain stream for an encrypted one and restarts at
 * EHLO, while SmtpSocket watches stateChanged for the four end states.
 */
#include "impl/SmtpSessionEstablisher.h"

#include "impl/SmtpSocket.h"

#include <QDebug>
#include <QSslSocket>

namespace email_kit_impl {

// Parented to the socket, so the socket deletes it at the latest along with itself. For Smtps the
// handshake starts before any SMTP line, and the greeting is then awaited over TLS in
// WaitingForGreeting.
SmtpSessionEstablisher::SmtpSessionEstablisher(SmtpSocket* socket)
    : QObject(socket)
    , m_socket(socket)
{
    connect(socket, &SmtpSocket::newSmtpLine, this, &SmtpSessionEstablisher::onNewSmtpLine);
    const bool smtps = socket->config().protocol() == SmtpProtocol::Smtps;
    qInfo() << "Starting " << (smtps ? "SMTPS" : "SMTP") << " session...";
    if (smtps) {
        qInfo() << "Starting client encryption...";
        socket->sslSocket()->startClientEncryption();
    }
}

// Example: user "u" and password "p" give the four bytes NUL u NUL p, which encode to "AHUAcA==".
QByteArray SmtpSessionEstablisher::authPlainToken(const QString& userName, const QString& password)
{
    QByteArray token;
    token.append('\0');
    token.append(userName.toUtf8());
    token.append('\0');
    token.append(password.toUtf8());
    return token.toBase64();
}

void SmtpSessionEstablisher::onNewSmtpLine(const SmtpLine& line)
{
    // Every line of an EHLO reply, the last one included, maps its keyword to its text, and a
    // keyword seen twice keeps its later text. SendingEhlo clears the map, so the reply after
    // STARTTLS starts afresh.
    if (m_state == WaitingForEhloReply) {
        m_extensions.insert(line.keyword(), line.text());
    }
    // A multi-line reply is acted on only once, at its last line, whose code stands for the whole
    // reply.
    if (!line.isLast()) {
        return;
    }
    // In an end state a reply changes nothing, because such states fall to default.
    switch (m_state) {
    case WaitingForGreeting:
        if (line.code() == 220) {
            setState(SendingEhlo);
        } else {
            qInfo() << "SMTP Server opening message failure, code: " << line.code();
            setState(ProtocolFailed);
        }
        break;
    case WaitingForEhloReply:
        onEhloReply(line);
        break;
    case WaitingForStartTlsReply:
        onStartTlsReply(line);
        break;
    case WaitingForAuthLoginPrompt:
        onAuthLoginPrompt(line);
        break;
    case WaitingForAuthResult:
        if (line.code() == 235) {
            qInfo() << "SMTP session ready..";
            setState(SessionReady);
        } else {
            qWarning() << "SMTP AUTH procedure failed, code: " << line.code();
            setState(AuthFailed);
        }
        break;
    default:
        break;
    }
}

void SmtpSessionEstablisher::onEhloReply(const SmtpLine& line)
{
    if (line.code() != 250) {
        qWarning() << "SMTP EHLO failed, code: " << line.code();
        setState(ProtocolFailed);
        return;
    }
    qInfo() << "SMTP EHLO success. Available extensions: " << m_extensions;
    const SmtpClientConfig& config = m_socket->config();
    // Authentication goes ahead without STARTTLS when the connection is already TLS (Smtps, or
    // encrypted after STARTTLS) or when plain text is allowed by the configuration.
    if (config.protocol() == SmtpProtocol::Smtps || config.isUnencryptedConnectionAllowed()
        || m_socket->sslSocket()->isEncrypted()) {
        // Example: an AUTH text of "login plain" becomes ["LOGIN", "PLAIN"] and selects AUTH
        // PLAIN. With no AUTH line the list is empty and AUTH LOGIN is tried.
        const QStringList mechanisms = m_extensions.value(QStringLiteral("AUTH"))
                                           .toUpper()
                                           .split(QLatin1Char(' '), Qt::SkipEmptyParts);
        setState(mechanisms.contains(QStringLiteral("PLAIN")) ? SendingAuthPlain : SendingAuthLogin);
    } else if (!m_extensions.contains(QStringLiteral("STARTTLS"))) {
        qWarning()
            << "SMTP Server doesn't support STARTTLS, but Client (config) requires encrypted connection";
        setState(EncryptionUnavailable);
    } else {
        setState(SendingStartTls);
    }
}

void SmtpSessionEstablisher::onStartTlsReply(const SmtpLine& line)
{
    if (line.code() != 220) {
        qWarning() << "SMTP STARTTLS procedure failed, code: " << line.code();
        setState(ProtocolFailed);
        return;
    }
    qInfo() << "Starting client encryption...";
    startEncryptionAfterStartTls();
}

void SmtpSessionEstablisher::startEncryptionAfterStartTls()
{
    QSslSocket* sslSocket = m_socket->sslSocket();
    // Whatever came in plain text after the 220 was sent before encryption,
    // so anyone on the path could have put it there: it must not be read as
    // the server's replies once the session is protected.
    const QByteArray unprotected = sslSocket->readAll();
    if (!unprotected.isEmpty()) {
        qWarning() << "Discarding" << unprotected.size() << "bytes received in plain text after STARTTLS";
    }
    // Connected before the handshake starts, so its completion cannot be missed. Once encrypted,
    // the session restarts at EHLO, whose reply refills m_extensions.
    connect(sslSocket, &QSslSocket::encrypted, this, [this] { setState(SendingEhlo); });
    sslSocket->startClientEncryption();
    // Until the handshake ends, any reply is judged as a greeting: 220 leads to EHLO and any other
    // code leads to ProtocolFailed.
    setState(WaitingForGreeting);
}

void SmtpSessionEstablisher::onAuthLoginPrompt(const SmtpLine& line)
{
    if (line.code() != 334) {
        qWarning() << "SMTP AUTH LOGIN procedure failed, code: " << line.code();
        setState(ProtocolFailed);
        return;
    }
    // The prompt arrives base64-encoded in the keyword position and is decoded as UTF-8 before
    // matching.
    const QString prompt = QString::fromUtf8(QByteArray::fromBase64(line.keyword().toLatin1()));
    // Servers word the prompts differently ("Username:", "User Name"); the
    // spaces between the words do not matter.
    const QString words = QString(prompt).remove(QLatin1Char(' '));
    // Matching is by prefix and ignores case, so a trailing colon or lower-case letters still
    // match.
    if (words.startsWith(QStringLiteral("USERNAME"), Qt::CaseInsensitive)) {
        setState(SendingAuthLoginUserName);
    } else if (words.startsWith(QStringLiteral("PASSWORD"), Qt::CaseInsensitive)) {
        setState(SendingAuthLoginPassword);
    } else {
        qWarning() << "SMTP AUTH LOGIN procedure failed, server requested unknown credential: " << prompt;
        setState(ProtocolFailed);
    }
}

// Writes straight to the TLS socket, because SmtpSocket::write accepts bytes only in Ready, and
// Ready is reached only when this set-up has finished.
void SmtpSessionEstablisher::writeCommand(const QByteArray& command)
{
    m_socket->sslSocket()->write(command + "\r\n");
}

// Setting the current state again does nothing and emits nothing.
void SmtpSessionEstablisher::setState(State state)
{
    if (state == m_state) {
        return;
    }
    m_state = state;
    const SmtpClientConfig& config = m_socket->config();
    // Each sending state writes its command and then recurses into its waiting state. That inner
    // call returns early without emitting, so only the outer call emits stateChanged, and
    // listeners already read the waiting state. Example: SendingEhlo clears the extensions, writes
    // "EHLO <host>", and listeners see WaitingForEhloReply.
    switch (state) {
    case SendingEhlo:
        qInfo() << "Sending EHLO message...";
        m_extensions.clear();
        writeCommand("EHLO " + config.host().toUtf8());
        setState(WaitingForEhloReply);
        break;
    case SendingStartTls:
        qInfo() << "Sending STARTTLS command...";
        writeCommand("STARTTLS");
        setState(WaitingForStartTlsReply);
        break;
    case SendingAuthPlain:
        qInfo() << "Starting AUTH PLAIN...";
        writeCommand("AUTH PLAIN " + authPlainToken(config.userName(), config.password()));
        setState(WaitingForAuthResult);
        break;
    case SendingAuthLogin:
        qInfo() << "Starting AUTH LOGIN...";
        writeCommand("AUTH LOGIN");
        setState(WaitingForAuthLoginPrompt);
        break;
    case SendingAuthLoginUserName:
        qInfo() << "Sending AUTH LOGIN USERNAME credential";
        // Answers the user-name prompt. The server's next prompt comes back through
        // onAuthLoginPrompt.
        writeCommand(config.userName().toUtf8().toBase64());
        setState(WaitingForAuthLoginPrompt);
        break;
    case SendingAuthLoginPassword:
        qInfo() << "Sending AUTH LOGIN PASSWORD credential";
        // After the password, only the final result is awaited: 235 or a failure code.
        writeCommand(config.password().toUtf8().toBase64());
        setState(WaitingForAuthResult);
        break;
    // End states send nothing. They only emit, for SmtpSocket to act on.
    case SessionReady:
    case AuthFailed:
    case EncryptionUnavailable:
    case ProtocolFailed:
        break;
    default:
        // The waiting states send nothing and announce nothing.
        return;
    }
    emit stateChanged();
}

} // namespace email_kit_impl
