#pragma once

#include "core/providers/provider.h"

#include <QSize>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace vemlok {

template <typename T>
class Task;

// An opened and initialised camera.
class CameraController {
public:
    virtual ~CameraController() = default;
    // The live preview; the caller owns the widget.
    virtual QWidget* createPreview() = 0;
    // The size of the preview's pictures, for their proportions; empty when unknown.
    virtual QSize previewSize() const { return {}; }
    // Takes a picture into a file and completes with its path; fails with the camera's message.
    virtual Task<QString> capture() = 0;
    // Stops the camera; nothing of it runs afterwards.
    virtual Task<void> release() = 0;
};

// The cameras attached to the computer.
class CameraService {
public:
    virtual ~CameraService() = default;
    virtual QStringList cameras() const = 0;
    // Opens the first camera listed, at a medium resolution and without sound, and initialises it;
    // fails with "Exception: Ingen kamera hittades." when there is none.
    virtual Task<std::shared_ptr<CameraController>> openFirst() = 0;
};

// The platform's cameras (Qt Multimedia); pictures go to a temporary folder of the run.
std::shared_ptr<CameraService> makeSystemCameraService();

extern const Provider<std::shared_ptr<CameraService>> cameraServiceProvider;

} // namespace vemlok
