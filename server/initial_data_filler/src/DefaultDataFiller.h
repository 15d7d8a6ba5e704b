#pragma once

#include <QString>
#include <QStringList>

class Engine;
class PasswordHasher;

// The content of a new installation: the administrator "admin" and the test
// users "bob" and "alice" with their pictures, the private rooms of admin
// with each of them, the public room "Welcome!" with all three pinned, and
// three welcome messages. Each account gets a password of its own, drawn
// from the cryptographic source and shown once, in a warning line of the
// log that tells how to change it.
class DefaultDataFiller
{
public:
    static constexpr int PasswordLength = 20;

    // The engine is not owned; nor is the hasher, which makes the stored
    // password texts on its workers (the calling thread waits), or, when
    // null, the calling thread does.
    DefaultDataFiller(Engine* engine, bool isCloud, PasswordHasher* hasher = nullptr);

    // Writes it all through the engine, which logs and skips whatever it
    // refuses; later steps go on with what exists.
    void fill();

    // The message texts, as stored.
    static QString bobGreetingText();
    static QString aliceGreetingText();
    static QString welcomeText();

    // A new password of PasswordLength letters and digits (not those easily
    // taken for one another), each drawn from the cryptographic source.
    static QString generatePassword();

private:
    static QStringList makeAll(const QStringList& passwords);

    Engine* m_engine;
    // In cloud mode the administrator account carries times 0.
    bool m_isCloud;
    PasswordHasher* m_hasher;
};
