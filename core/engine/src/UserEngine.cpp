#include "UserEngine.h"

QString UserEngine::normalizedUserName(const QString& userName)
{
    return User::normalizedUserName(userName);
}
