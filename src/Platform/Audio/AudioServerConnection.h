#pragma once

#include <memory>

namespace vantro {

class PulseAudioConnection;

// The application's one connection to the audio server (see PulseAudioConnection), for the
// composition root, which hands it on without speaking to the server itself.
std::shared_ptr<PulseAudioConnection> makeAudioServerConnection();

// How many such connections still have their loop thread running (PulseAudioConnection::
// runningLoops()): none once everything that held one has gone.
int runningAudioServerLoops();

} // namespace vantro
