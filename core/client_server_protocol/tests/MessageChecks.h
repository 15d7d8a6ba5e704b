#pragma once

// Reading single message classes in tests: the value and every log line the
// reading wrote.
#include "serialization/ArgList.h"

#include "LogCapture.h"

#include <QStringList>

template <typename Message> struct Parsed
{
    Message message;
    QStringList lines;
};

template <typename Message> Parsed<Message> parse(const ArgList& args)
{
    LogCapture log;
    Message message = Message::fromArgs(args);
    return { message, log.texts() };
}

// The message read back from its own body.
template <typename Message> Message roundTrip(const Message& message)
{
    return Message::fromArgs(message.toArgs());
}
