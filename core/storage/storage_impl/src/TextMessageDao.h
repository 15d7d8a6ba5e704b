#pragma once

// The text messages of every room, their discussions, issues and meetings.
class TextMessageDao
{
public:
    virtual ~TextMessageDao() = default;
};
