#pragma once

#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace vemlok {

class CameraController;
class Timestamp;
class CameraService;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// "foto_" and the local time in ISO form to the millisecond (to the microsecond when those are not
// zero), ":" turned into "-", and ".jpg".
QString photoFileName(const Timestamp& time);

// The camera of a form: hidden until started; then starting, failed (its text in red) or running
// with a live preview in the camera's aspect ratio, "Ta foto" and "Stäng kamera". Each picture
// taken is handed on with its file name; a failed picture shows "Kunde inte ta foto: " and why.
class CameraPanel final : public QWidget {
    Q_OBJECT

public:
    explicit CameraPanel(std::shared_ptr<CameraService> service, QWidget* parent = nullptr);
    ~CameraPanel() override;

    // Shows the panel and opens the first camera, unless one is open or starting.
    BoundTask<void> start();
    // Hides the panel and releases the camera.
    BoundTask<void> stop();

signals:
    void photoTaken(const QString& name, const QString& path);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void fitPreview();
    BoundTask<void> takePhoto();

    std::shared_ptr<CameraService> m_service;
    // Open while the panel shows; a start in flight is known by its number.
    std::shared_ptr<CameraController> m_camera;
    bool m_shown = false;
    bool m_starting = false;
    std::optional<QString> m_error;
    int m_start = 0;
    QWidget* m_startingRow;
    QLabel* m_errorLabel;
    QWidget* m_previewHost;
    QWidget* m_preview = nullptr;
    QPushButton* m_takePhoto;
};

} // namespace vemlok
