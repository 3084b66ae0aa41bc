#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

namespace vantro::test {

// A program started for one test, killed and reaped when the test ends, with what it prints on
// standard output kept line by line (trimmed) in `lines`; its errors go to the test's own.
class ChildProgram {
public:
    ChildProgram(const QString& program, const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
    ~ChildProgram();
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool waitForLine(const QString& line, std::chrono::milliseconds bound = std::chrono::seconds(10));
    bool waitForExit(std::chrono::milliseconds bound = std::chrono::seconds(10));
    qint32 pid() const { return static_cast<qint32>(m_process.processId()); }

    QStringList lines;

private:
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds bound);
    void readLines();

    QProcess m_process;
};

// The clipboard formats the paste-target helper printed, as "FORMAT <type> <hex>" lines:
// type → bytes.
QMap<QString, QByteArray> printedFormats(const QStringList& lines);

} // namespace vantro::test
