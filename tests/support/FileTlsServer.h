#pragma once

#include <QProcess>
#include <QSslConfiguration>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>

#include <string>

namespace vantro::test {

// A TLS server in a process of its own on the loopback interface: a Python script that is
// handed the certificate, the key and any further arguments, and prints its port once it
// listens. Being another process, it goes on sending however this process is held up, and the
// sending costs this process's threads nothing.
class ScriptedTlsServer {
public:
    ScriptedTlsServer(
        const QSslConfiguration& configuration, const char* script, const QStringList& arguments = {});
    ~ScriptedTlsServer();
    ScriptedTlsServer(const ScriptedTlsServer&) = delete;
    ScriptedTlsServer& operator=(const ScriptedTlsServer&) = delete;

    bool isListening() const { return m_port > 0; }
    // What the script wrote to its error output, for a failure message.
    std::string errors();
    QUrl url(const QString& path) const;

private:
    QTemporaryDir m_files;
    QProcess m_process;
    int m_port = 0;
};

// A TLS server in a process of its own on the loopback interface that answers every request
// with the file of that name from a directory (404 when there is none), each connection on a
// thread of its own: a forked run can download from it while the test only waits.
class FileTlsServer : public ScriptedTlsServer {
public:
    FileTlsServer(const QSslConfiguration& configuration, const QString& directory);
};

} // namespace vantro::test
