/*
 * Opens a camera through Qt Multimedia and turns its signals into tasks that can be awaited. The
 * service picks the first device, builds a controller for it and waits until the camera reports
 * itself active. The controller then feeds a preview widget and saves pictures into a temporary
 * folder that belongs to the service.
 */
#include "presentation/services/camera_service.h"

#include "core/async/task.h"

#include <QCamera>
#include <QCameraDevice>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QPointer>
#include <QTemporaryDir>
#include <QVideoWidget>

#include <algorithm>
#include <stdexcept>

namespace vemlok {
namespace {

class SystemCameraController final : public CameraController {
public:
    SystemCameraController(const QCameraDevice& device, QString folder)
        : m_camera(new QCamera(device))
        , m_capture(new QImageCapture)
        , m_folder(std::move(folder)) {
        // The middle of the formats the camera offers, ordered by size.
        QList<QCameraFormat> formats = device.videoFormats();
        // Ordered by pixel count, so 1280x720 (921600) comes before 1920x1080 (2073600).
        std::ranges::sort(formats, [](const QCameraFormat& a, const QCameraFormat& b) {
            return a.resolution().width() * a.resolution().height() <
                   b.resolution().width() * b.resolution().height();
        });
        // With five formats index 2 is the middle one; with four it is the larger of the middle
        // two. A camera that lists none keeps its own default.
        if (!formats.isEmpty())
            m_camera->setCameraFormat(formats.at(formats.size() / 2));
        m_session.setCamera(m_camera.get());
        m_session.setImageCapture(m_capture.get());
    }

    // Completes on the first sign of activity or fails on the first error. Both signals are
    // connected before the camera starts, so one sent during the call is not missed, and isDone
    // keeps a second signal from settling the source again.
    Task<void> start() {
        TaskSource<void> started;
        const auto active = QObject::connect(m_camera.get(), &QCamera::activeChanged, [started](bool on) {
            if (on && !started.isDone())
                started.setValue();
        });
        const auto failed = QObject::connect(m_camera.get(), &QCamera::errorOccurred,
                                             [started](QCamera::Error, const QString& text) {
                                                 if (!started.isDone())
                                                     started.setError(std::runtime_error(text.toStdString()));
                                             });
        m_camera->start();
        auto waiting = started.task();
        try {
            co_await std::move(waiting);
        } catch (...) {
            // The connections are cut on both ways out, so later camera signals no longer reach a
            // source that is already settled.
            QObject::disconnect(active);
            QObject::disconnect(failed);
            throw;
        }
        QObject::disconnect(active);
        QObject::disconnect(failed);
    }

    QWidget* createPreview() override {
        auto* preview = new QVideoWidget;
        // The session draws into one output, so a second call moves the picture to the newer
        // widget.
        m_session.setVideoOutput(preview);
        return preview;
    }

    QSize previewSize() const override { return m_camera->cameraFormat().resolution(); }

    // Listens before asking: a camera that is not ready fails the request before it returns.
    Task<QString> capture() override {
        TaskSource<QString> saved;
        // Both connections hang on this object, which lives as long as the coroutine's frame; when
        // the frame goes, on success or failure, the connections go too.
        auto listener = std::make_shared<QObject>();
        const auto requestId = std::make_shared<std::optional<int>>();
        // Until captureToFile returns there is no id to compare, so a signal sent during the call
        // counts as this request's, as does id -1. Afterwards, with id 7 stored, a signal for
        // picture 8 is ignored.
        const auto ours = [requestId](int id) { return id == -1 || !*requestId || **requestId == id; };
        QObject::connect(m_capture.get(), &QImageCapture::imageSaved, listener.get(),
                         [saved, ours](int savedId, const QString& path) {
                             if (ours(savedId) && !saved.isDone())
                                 saved.setValue(path);
                         });
        QObject::connect(m_capture.get(), &QImageCapture::errorOccurred, listener.get(),
                         [saved, ours](int failedId, QImageCapture::Error, const QString& text) {
                             if (ours(failedId) && !saved.isDone())
                                 saved.setError(std::runtime_error(text.toStdString()));
                         });
        *requestId = m_capture->captureToFile(m_folder);
        auto waiting = saved.task();
        const QString path = co_await std::move(waiting);
        co_return path;
    }

    Task<void> release() override {
        m_camera->stop();
        // Detaches the preview without deleting it, as the widget belongs to the caller.
        m_session.setVideoOutput(nullptr);
        co_return;
    }

private:
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QImageCapture> m_capture;
    // Declared after the camera and the capture so that it is destroyed before the objects it
    // points to.
    QMediaCaptureSession m_session;
    QString m_folder;
};

class SystemCameraService final : public CameraService {
public:
    QStringList cameras() const override {
        QStringList names;
        for (const QCameraDevice& device : QMediaDevices::videoInputs())
            names.append(device.description());
        return names;
    }

    Task<std::shared_ptr<CameraController>> openFirst() override {
        const QList<QCameraDevice> devices = QMediaDevices::videoInputs();
        if (devices.isEmpty())
            throw std::runtime_error("Exception: Ingen kamera hittades.");
        // The local pointer keeps the controller alive while the start is awaited; if that fails,
        // it is dropped and the error passes to the caller.
        auto controller = std::make_shared<SystemCameraController>(devices.first(), m_folder.path());
        auto starting = controller->start();
        co_await std::move(starting);
        co_return controller;
    }

private:
    // The folder is removed with the service, so a picture must be read or moved before then.
    // Controllers hold just its path and do not keep it alive.
    QTemporaryDir m_folder;
};

} // namespace

std::shared_ptr<CameraService> makeSystemCameraService() {
    return std::make_shared<SystemCameraService>();
}

const Provider<std::shared_ptr<CameraService>> cameraServiceProvider(QStringLiteral("cameraServiceProvider"),
                                                                     [](Ref&) {
                                                                         return makeSystemCameraService();
                                                                     });

} // namespace vemlok
