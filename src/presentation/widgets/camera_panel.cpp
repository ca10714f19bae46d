/*
 * Lets the user open the camera, see its preview and take photos inside a panel. start(), stop()
 * and the end of an opening only change the state fields and then call render(), which derives
 * from them what is visible. A running number tells an opening that finishes late whether it is
 * still wanted. The controller is shared, so it outlives the panel for as long as a capture or a
 * release still needs it.
 */
#include "presentation/widgets/camera_panel.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/time/timestamp.h"
#include "presentation/services/camera_service.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace vemlok {
namespace {

constexpr int maxPreviewHeight = 260;

// Keeps the controller alive until its release is done.
Task<void> releaseCamera(std::shared_ptr<CameraController> camera) {
    auto releasing = camera->release();
    co_await std::move(releasing);
}

} // namespace

// Colons are not allowed in Windows file names, so a time such as 14:05:09 is written 14-05-09.
QString photoFileName(const Timestamp& time) {
    return QStringLiteral("foto_") + time.toLocal().toIso8601().replace(QLatin1Char(':'), QLatin1Char('-')) +
           QStringLiteral(".jpg");
}

CameraPanel::CameraPanel(std::shared_ptr<CameraService> service, QWidget* parent)
    : QWidget(parent)
    , m_service(std::move(service))
    , m_startingRow(new QWidget)
    , m_errorLabel(plainLabel(QString()))
    , m_previewHost(new QWidget)
    , m_takePhoto(makeButton(ButtonKind::filled, QStringLiteral("Ta foto"))) {
    setObjectName(QStringLiteral("cameraPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(makeTextLabel(QStringLiteral("Kamera"), TextStyle::titleSmall, QFont::DemiBold));
    m_startingRow->setObjectName(QStringLiteral("cameraStarting"));
    auto* startingRow = new QHBoxLayout(m_startingRow);
    startingRow->setContentsMargins(0, 0, 0, 0);
    startingRow->addWidget(new ProgressCircle(18, 2));
    startingRow->addWidget(makeTextLabel(QStringLiteral("Startar kamera..."), TextStyle::bodyMedium), 1);
    column->addWidget(m_startingRow);
    m_errorLabel->setObjectName(QStringLiteral("cameraError"));
    m_errorLabel->setFont(textStyleFont(TextStyle::bodySmall));
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e;"));
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);
    m_previewHost->setObjectName(QStringLiteral("cameraPreview"));
    m_previewHost->setStyleSheet(QStringLiteral("#cameraPreview { background: black; border-radius: 8px; }"));
    m_previewHost->setAttribute(Qt::WA_StyledBackground);
    auto* previewLayout = new QVBoxLayout(m_previewHost);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_previewHost);
    auto* buttons = new QHBoxLayout;
    m_takePhoto->setObjectName(QStringLiteral("takePhotoButton"));
    m_takePhoto->setIcon(materialIcon(QStringLiteral("photo_camera"), Qt::white));
    QPushButton* close = makeButton(ButtonKind::text, QStringLiteral("Stäng kamera"));
    close->setObjectName(QStringLiteral("stopCameraButton"));
    buttons->addWidget(m_takePhoto);
    buttons->addWidget(close);
    buttons->addStretch();
    column->addLayout(buttons);
    connect(m_takePhoto, &QPushButton::clicked, this, [this] { takePhoto().detach(); });
    connect(close, &QPushButton::clicked, this, [this] { stop().detach(); });
    render();
}

// A destructor cannot wait, so the release is detached and takes the controller with it; the
// task's own reference keeps it alive until it is done.
CameraPanel::~CameraPanel() {
    if (m_camera)
        releaseCamera(std::move(m_camera)).detach();
}

// Can be called after any change, as it only brings the widgets in line with the fields. The
// preview exists exactly while the camera is running: it is created on the first call in that
// state and deleted on the first call outside it.
void CameraPanel::render() {
    setVisible(m_shown);
    m_startingRow->setVisible(m_starting);
    m_errorLabel->setVisible(!m_starting && m_error.has_value());
    m_errorLabel->setText(m_error.value_or(QString()));
    const bool running = !m_starting && !m_error && m_camera;
    m_previewHost->setVisible(running);
    if (running && !m_preview) {
        m_preview = m_camera->createPreview();
        m_previewHost->layout()->addWidget(m_preview);
    } else if (!running && m_preview) {
        delete m_preview;
        m_preview = nullptr;
    }
    m_takePhoto->setEnabled(running);
    fitPreview();
}

// The camera's own proportions at the panel's width, no higher than the limit.
void CameraPanel::fitPreview() {
    QSize size = m_camera ? m_camera->previewSize() : QSize();
    // Also guards the division below against a width of zero when there is no camera or it does
    // not know its size yet.
    if (size.isEmpty())
        size = QSize(4, 3);
    // A panel 320 wide with a 4:3 camera gets 320 * 3 / 4 = 240; at 400 wide the result would be
    // 300 and is held at 260.
    m_previewHost->setFixedHeight(std::min(maxPreviewHeight, width() * size.height() / size.width()));
}

void CameraPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitPreview();
}

// Shows the panel and opens the camera unless it is already open or opening. A second call during
// an opening returns at once, and a call with an open camera just clears an old error and shows it
// again.
BoundTask<void> CameraPanel::start() {
    if (m_starting)
        co_return;
    m_shown = true;
    m_error.reset();
    if (m_camera) {
        render();
        co_return;
    }
    m_starting = true;
    // Each opening remembers its own number. If this one is 3 and stop() raises the counter to 4
    // meanwhile, the comparisons after the await fail and the result is discarded, even if a newer
    // start() is under way by then.
    const int start = ++m_start;
    render();
    QPointer<CameraPanel> guard(this);
    std::shared_ptr<CameraController> controller;
    try {
        auto opening = m_service->openFirst();
        controller = co_await std::move(opening);
    } catch (const std::exception& error) {
        // The guard must be tested first, because m_start may not be read once the panel is gone.
        // An outdated failure is dropped without touching the newer state.
        if (!guard || start != m_start)
            co_return;
        m_starting = false;
        m_error = failureText(error);
        render();
        co_return;
    }
    // Closed (or gone) meanwhile: the camera must not run unseen.
    if (!guard || start != m_start) {
        auto releasing = releaseCamera(std::move(controller));
        co_await std::move(releasing);
        co_return;
    }
    m_camera = controller;
    m_starting = false;
    m_error.reset();
    render();
}

BoundTask<void> CameraPanel::takePhoto() {
    // A reference of its own keeps the controller alive through the capture, even if stop() or the
    // destructor clears the member meanwhile.
    const std::shared_ptr<CameraController> camera = m_camera;
    if (!camera)
        co_return;
    QPointer<CameraPanel> guard(this);
    QString path;
    try {
        auto capturing = camera->capture();
        path = co_await std::move(capturing);
    } catch (const std::exception& error) {
        if (guard)
            showSnackBar(this, QStringLiteral("Kunde inte ta foto: ") + failureText(error));
        co_return;
    }
    // The signal is a member call, so it is sent only if the panel survived the capture; the name
    // carries the time when the capture finished.
    if (guard)
        emit photoTaken(photoFileName(Timestamp::now()), path);
}

BoundTask<void> CameraPanel::stop() {
    // The member is emptied before anything is awaited, so a second stop() or the destructor finds
    // no camera and does not release it twice.
    const std::shared_ptr<CameraController> camera = std::exchange(m_camera, nullptr);
    m_shown = false;
    m_starting = false;
    m_error.reset();
    // Makes an opening still in progress outdated, so that it releases its camera on arrival
    // instead of showing it.
    ++m_start;
    // Runs before the release, so that the preview widget is deleted while its controller is still
    // open.
    render();
    if (camera) {
        auto releasing = releaseCamera(camera);
        co_await std::move(releasing);
    }
}

} // namespace vemlok
