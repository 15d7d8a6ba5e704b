#pragma once

// A socket whose intake is bounded together with the other connections
// whose peers have not signed in, where its bytes enter (on another thread),
// until its user learns that the peer has proved who it is (a valid
// session). Main thread, as the socket it is part of.
class UntrustedIntakeSocket
{
public:
    virtual ~UntrustedIntakeSocket() = default;

    // The peer has signed in: its bytes no longer count against the shared
    // bound. Later calls change nothing.
    virtual void markPeerTrusted() = 0;
};
