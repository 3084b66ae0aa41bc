#pragma once

#include "Support/FakeWallClock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <sys/stat.h>

namespace vantro::test {

// A fresh state directory per test with the diagnostics directory below it (not yet
// created) and a fake wall clock.
class DiagnosticStoreFixture : public testing::Test {
protected:
    QString directory() const { return m_root + QStringLiteral("/Vantro/Diagnostics"); }
    QString file(const QString& name) const { return directory() + u'/' + name; }

    void setNow(const QDateTime& now)
    {
        m_clock->set(
            std::chrono::system_clock::time_point(std::chrono::milliseconds(now.toMSecsSinceEpoch())));
    }

    void writeRaw(const QString& name, const QByteArray& data)
    {
        QDir().mkpath(directory());
        QFile out(file(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
        out.write(data);
    }

    QByteArray readRaw(const QString& name) const
    {
        QFile in(file(name));
        return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    }

    bool exists(const QString& name) const
    {
        struct stat info { };
        return ::lstat(QFile::encodeName(file(name)).constData(), &info) == 0;
    }

    static mode_t modeOf(const QString& path)
    {
        struct stat info { };
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
        return info.st_mode & 07777;
    }

    QTemporaryDir m_temporary;
    // The walk refuses links on the way, so tests work below the resolved path.
    QString m_root = QDir(m_temporary.path()).canonicalPath();
    std::shared_ptr<FakeWallClock> m_clock = std::make_shared<FakeWallClock>();
};

} // namespace vantro::test
