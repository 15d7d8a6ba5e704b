#pragma once

#include "CommandLineArgs.h"

class Engine;

// Runs the one-shot commands of the command line (create an administrator,
// change a password) against the engine, once, during start-up, after
// storage and engine exist. Main thread only.
class CommandLineArgsHandler
{
public:
    // How a one-shot command ended.
    enum class Outcome
    {
        // Done, or nothing was asked.
        Done,
        // Nothing to do: the administrator's name is taken already, so the
        // same command line can start the server again and again.
        Skipped,
        // The command's input was unusable or the engine did not keep the
        // change; the process must not go on as if it had worked.
        Failed,
    };

    explicit CommandLineArgsHandler(const CommandLineArgs& args);

    // Runs the create-admin command when it was asked, else the
    // change-password command when it was asked (never both: the command
    // line refuses that). The engine is not owned.
    Outcome execute(Engine* engine) const;

    // Creates an active administrator under the normalised (lower-case) form
    // of the given name, nickname "Administrator <name>". Logs a warning and
    // gives Failed for a refused name or password, Skipped when the name is
    // taken; Failed with a critical line when the engine did not store it.
    Outcome executeCreateAdminCommand(Engine* engine) const;
    // Sets the password of the user whose name has the given name's
    // normalised form and ends his sessions: their saved snapshots are
    // deleted with the change, so none is restored. Logs a warning and gives
    // Failed for a refused password or an unknown user; Failed with a
    // critical line when the engine did not store the change.
    Outcome executeUpdateUserPasswordCommand(Engine* engine) const;

private:
    CommandLineArgs m_args;
};
