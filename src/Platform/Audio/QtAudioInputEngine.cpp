/*
 * Records through a QAudioSource that lives on a thread of its own, where a worker gathers the
 * bytes into tap-sized buffers and runs the tap. The engine's methods hand their work to that
 * thread: all but start() block until it is done, while start() posts it and awaits a promise. The
 * worker needs no lock because its members are used on that one thread. installTap() must come
 * before start(), which allocates the buffer from the size set there; without it nothing is read.
 */
#include "Platform/Audio/QtAudioInputEngine.h"

#include "Audio/AudioMemory.h"

#include <QAudioSource>
#include <QCoro/QCoroFuture>
#include <QLoggingCategory>
#include <QMediaDevices>
#include <QPromise>
#include <QThread>

namespace vantro {

namespace {

Q_LOGGING_CATEGORY(audioInputLog, "vantro.audio.input")

std::optional<AudioSampleFormat> sampleFormatOf(QAudioFormat::SampleFormat format)
{
    switch (format) {
    case QAudioFormat::UInt8:
        return AudioSampleFormat::UInt8;
    case QAudioFormat::Int16:
        return AudioSampleFormat::Int16;
    case QAudioFormat::Int32:
        return AudioSampleFormat::Int32;
    case QAudioFormat::Float:
        return AudioSampleFormat::Float32;
    default:
        return std::nullopt;
    }
}

// Runs `work` on `worker`'s thread and waits for it; the worker's thread never waits for
// the main thread, so this cannot deadlock.
template<typename Work>
void runOn(QObject* worker, Work&& work)
{
    // A tap runs on the worker's thread and may call stop(); a blocking queued call to its own
    // thread would wait for itself forever.
    if (QThread::currentThread() == worker->thread())
        work();
    else
        QMetaObject::invokeMethod(worker, std::forward<Work>(work), Qt::BlockingQueuedConnection);
}

} // namespace

// Owns the QAudioSource; every member is touched on the worker thread only.
class QtAudioInputWorker : public QObject {
public:
    // The Int16 fallback only fills the field: for a format without a counterpart the engine's
    // start() answers false before it reaches the worker.
    QtAudioInputWorker(QAudioDevice device, QAudioFormat format)
        : m_device(std::move(device))
        , m_format(std::move(format))
        , m_bufferFormat(AudioFormat { m_format.sampleRate(), m_format.channelCount(),
              sampleFormatOf(m_format.sampleFormat()).value_or(AudioSampleFormat::Int16) })
    {
    }

    ~QtAudioInputWorker() override
    {
        stop();
        zeroAudioBytes(m_pending.data(), m_pending.size());
    }

    // The tap changes at once, but the new size takes effect at the next start(); a running
    // recording keeps its buffer.
    void setTap(std::size_t framesPerBuffer, AudioInputEngine::Tap tap)
    {
        m_tap = std::move(tap);
        // 1024 frames of 16-bit mono make 1024 * 2 = 2048 bytes. Zero frames count as one, so a
        // set tap always has room for a frame.
        m_bufferBytes = std::max<std::size_t>(framesPerBuffer, 1) * static_cast<std::size_t>(m_format.bytesPerFrame());
    }

    void clearTap() { m_tap = nullptr; }

    bool start()
    {
        stop();
        m_source = new QAudioSource(m_device, m_format, this);
        // Room for four tap buffers, 8192 bytes when one is 2048, lets the worker fall behind a
        // little without losing audio. With no tap set, Qt chooses the size.
        if (m_bufferBytes > 0)
            m_source->setBufferSize(static_cast<qsizetype>(m_bufferBytes * 4));
        m_io = m_source->start();
        if (m_io == nullptr || m_source->error() != QAudio::NoError) {
            qCWarning(audioInputLog) << "the input did not start, error" << m_source->error();
            stop();
            return false;
        }
        // Sized before readyRead is connected, because readAvailable() ignores data while the
        // buffer is empty.
        m_pending.assign(m_bufferBytes, 0);
        m_filled = 0;
        QObject::connect(m_io, &QIODevice::readyRead, this, [this] { readAvailable(); });
        return true;
    }

    // Does nothing without a source, so start() and the destructor can call it first in any state.
    // Bytes short of a full buffer are cleared, not delivered.
    void stop()
    {
        if (m_source == nullptr)
            return;
        m_source->stop();
        delete m_source;
        m_source = nullptr;
        // The device belongs to the source and was deleted with it.
        m_io = nullptr;
        zeroAudioBytes(m_pending.data(), m_pending.size());
        m_filled = 0;
    }

private:
    void readAvailable()
    {
        if (m_io == nullptr || m_pending.empty())
            return;
        for (;;) {
            // Asks only for the free part: with 1500 of 2048 bytes filled, at most 548. What is
            // read stays in place until a later readyRead completes the buffer.
            const qint64 read = m_io->read(m_pending.data() + m_filled, static_cast<qint64>(m_pending.size() - m_filled));
            if (read <= 0)
                break;
            m_filled += static_cast<std::size_t>(read);
            if (m_filled == m_pending.size()) {
                if (m_tap)
                    m_tap(AudioPCMBuffer { m_bufferFormat, std::as_bytes(std::span<const char>(m_pending)) });
                // The tap saw this memory itself, so anything it did not copy is gone from here
                // on.
                zeroAudioBytes(m_pending.data(), m_pending.size());
                m_filled = 0;
            }
            if (m_io == nullptr)
                break; // the tap stopped the source
        }
    }

    QAudioDevice m_device;
    QAudioFormat m_format;
    // Computed from m_format in the constructor, so it must stay declared after it.
    AudioFormat m_bufferFormat;
    AudioInputEngine::Tap m_tap;
    std::size_t m_bufferBytes = 0;
    QAudioSource* m_source = nullptr;
    QIODevice* m_io = nullptr;
    std::vector<char> m_pending;
    std::size_t m_filled = 0;
};

std::shared_ptr<AudioInputEngine> QtAudioInputEngine::create(const QString& deviceUID)
{
    const QByteArray id = deviceUID.toUtf8();
    for (const QAudioDevice& device : QMediaDevices::audioInputs()) {
        if (device.id() != id)
            continue;
        QAudioFormat format = device.preferredFormat();
        // A preferred format that the tap's formats cannot express is replaced by 48000 Hz mono
        // Int16.
        if (!format.isValid() || !sampleFormatOf(format.sampleFormat())) {
            format = QAudioFormat();
            format.setSampleRate(48000);
            format.setChannelCount(1);
            format.setSampleFormat(QAudioFormat::Int16);
        }
        return std::make_shared<QtAudioInputEngine>(device, format);
    }
    return nullptr;
}

AudioInputEngineFactory QtAudioInputEngine::factory()
{
    return [](const QString& deviceUID) { return create(deviceUID); };
}

QtAudioInputEngine::QtAudioInputEngine(const QAudioDevice& device, const QAudioFormat& format)
    : m_device(device)
    , m_qtFormat(format)
    , m_thread(std::make_unique<QThread>())
{
    // Left empty for an unusable format, which start() takes as the reason to refuse.
    if (const auto sampleFormat = sampleFormatOf(format.sampleFormat()); sampleFormat && format.isValid())
        m_format = AudioFormat { format.sampleRate(), format.channelCount(), *sampleFormat };
    m_thread->setObjectName(QStringLiteral("vantro-audio-input"));
    // Created without a parent, because Qt does not move an object that has one to another thread.
    m_worker = new QtAudioInputWorker(m_device, m_qtFormat);
    m_worker->moveToThread(m_thread.get());
    // Deletes the worker as its thread finishes, so its destructor does not run on the engine's
    // thread.
    QObject::connect(m_thread.get(), &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

QtAudioInputEngine::~QtAudioInputEngine()
{
    // The source is stopped while the thread still has a running event loop to take the call. The
    // wait below is needed because destroying a QThread that is still running ends the process.
    runOn(m_worker, [worker = m_worker] { worker->stop(); });
    m_thread->quit();
    m_thread->wait();
}

void QtAudioInputEngine::installTap(std::size_t framesPerBuffer, Tap tap)
{
    runOn(m_worker, [worker = m_worker, framesPerBuffer, tap = std::move(tap)]() mutable {
        worker->setTap(framesPerBuffer, std::move(tap));
    });
}

void QtAudioInputEngine::removeTap()
{
    // The call queues behind a running tap, so once it returns to another thread the tap is
    // neither running nor called again.
    runOn(m_worker, [worker = m_worker] { worker->clearTap(); });
}

QCoro::Task<bool> QtAudioInputEngine::start()
{
    if (!m_format)
        co_return false;
    // Shared because both this coroutine and the posted call hold it, and Qt may copy the call.
    auto promise = std::make_shared<QPromise<bool>>();
    QFuture<bool> future = promise->future();
    promise->start();
    // Posted without blocking, so opening a slow device does not hold up the caller's thread.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, promise] {
        promise->addResult(worker->start());
        promise->finish();
    });
    co_return co_await future;
}

void QtAudioInputEngine::stop()
{
    runOn(m_worker, [worker = m_worker] { worker->stop(); });
}

} // namespace vantro
