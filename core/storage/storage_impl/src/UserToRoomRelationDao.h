#pragma once

// The memberships of users in rooms.
class UserToRoomRelationDao
{
public:
    virtual ~UserToRoomRelationDao() = default;
};
