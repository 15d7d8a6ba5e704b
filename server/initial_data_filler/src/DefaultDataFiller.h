#pragma once

#include <QString>

class Engine;

// The content of a new installation: the administrator "admin" and the test
// users "bob" and "alice" with their pictures, the private rooms of admin
// with each of them, the public room "Welcome!" with all three pinned, and
// three welcome messages.
class DefaultDataFiller
{
public:
    DefaultDataFiller(Engine* engine, bool isCloud);

    // Writes it all through the engine, which logs and skips whatever it
    // refuses; later steps go on with what exists.
    void fill();

    // The message texts, as stored.
    static QString bobGreetingText();
    static QString aliceGreetingText();
    static QString welcomeText();

private:
    Engine* m_engine;
    // In cloud mode the administrator account carries times 0.
    bool m_isCloud;
};
