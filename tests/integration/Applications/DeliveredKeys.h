#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>
#include <thread>

namespace vantro::test {

// Every key event the X server delivers to one client, counted by keycode as it happens,
// through the server's RECORD extension: an X client cannot otherwise see what another one is
// sent, and a key grab sends a client keys meant for a window of another. Recording starts at
// construction and ends with the object.
class DeliveredKeys {
public:
    // The client that owns the X resource `resource` (one of its windows, say).
    explicit DeliveredKeys(quint32 resource);
    ~DeliveredKeys();
    DeliveredKeys(const DeliveredKeys&) = delete;
    DeliveredKeys& operator=(const DeliveredKeys&) = delete;

    // Whether the recording runs (the server has RECORD and the client exists).
    bool isRecording() const { return m_recording; }
    // Presses of the key that types `keysym` delivered so far.
    int presses(unsigned long keysym) const;

    struct Recording;

private:
    std::unique_ptr<Recording> m_state;
    std::thread m_thread;
    bool m_recording = false;
};

} // namespace vantro::test
