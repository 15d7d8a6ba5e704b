#pragma once

#include <QByteArray>

// The pictures of the default accounts, built into the program (400 x 400
// PNG). A picture that cannot be read is empty.
struct DefaultUserPictures
{
    QByteArray administrator;
    QByteArray bob;
    QByteArray alice;
};

// Loaded once, on first use, thread-safe.
const DefaultUserPictures& defaultUserPictures();
