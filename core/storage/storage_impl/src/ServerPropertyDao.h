#pragma once

// The server-wide settings, one row per property type.
class ServerPropertyDao
{
public:
    virtual ~ServerPropertyDao() = default;
};
