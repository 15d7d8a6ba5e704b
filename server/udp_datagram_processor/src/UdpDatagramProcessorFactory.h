#pragma once

class QObject;
class UdpDatagramProcessor;

// The server's encrypted UDP media relay: a thread of its own with the UDP
// socket, the sessions' keys and the audio dispatch, reached through the
// returned face on the calling thread. The socket stays unbound until the
// first restartUdpListener. Deleting the face ends the thread.
UdpDatagramProcessor* createUdpDatagramProcessor(QObject* parent = nullptr);
