#pragma once

#include "server_property/ServerProperty.h"

// The server-wide settings, one row per property type.
class ServerPropertyDao
{
public:
    virtual ~ServerPropertyDao() = default;

    // Stores the property, replacing the earlier one of its type.
    virtual void insertOrReplaceServerProperty(const ServerProperty& property) = 0;
    // The null property when the type was never stored.
    virtual ServerProperty selectServerPropertyByType(const ServerPropertyType& type) = 0;
};
