/*
 * Stands in for the camera in tests, without a device. The service hands out unfinished tasks that
 * the test completes, for instance with a FakeCamera, whose captures then write numbered files to
 * a folder. Public flags and counters let the test steer a failure and see what was called.
 */
#pragma once

#include "core/async/task.h"
#include "presentation/services/camera_service.h"

#include <QFile>
#include <QLabel>
#include <QList>

#include <stdexcept>

namespace vemlok::test {

// A camera whose pictures are copies of a small JPEG; told to, its next picture fails at once.
class FakeCamera final : public CameraController {
public:
    explicit FakeCamera(QString folder)
        : m_folder(std::move(folder)) {
        // fixture() reads m_folder, which is already set here; the parameter has been moved from.
        QFile file(fixture());
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000ffd9"));
    }
    QWidget* createPreview() override { return new QLabel("preview"); }
    QSize previewSize() const override { return {640, 360}; }
    Task<QString> capture() override {
        // Reading the flag also clears it, so one failure is followed by normal captures. The
        // throw comes before the counter rises, so a failed picture uses up no number.
        if (std::exchange(failNext, false))
            throw std::runtime_error("Linsen är täckt");
        // QFile::copy does not overwrite, so the rising number gives each picture a fresh name,
        // starting with shot1.jpg.
        const QString path = m_folder + QStringLiteral("/shot%1.jpg").arg(++shots);
        QFile::copy(fixture(), path);
        co_return path;
    }
    Task<void> release() override {
        ++released;
        co_return;
    }
    QString fixture() const { return m_folder + "/fixture.jpg"; }

    bool failNext = false;
    int shots = 0;
    int released = 0;

private:
    QString m_folder;
};

// Each opening waits until the test answers it through `pending`.
class FakeCameraService final : public CameraService {
public:
    QStringList cameras() const override { return {"Fake"}; }
    Task<std::shared_ptr<CameraController>> openFirst() override {
        // Sources stay in the list in the order of the calls, so pending[0] belongs to the first
        // opening.
        pending.append(TaskSource<std::shared_ptr<CameraController>>());
        return pending.last().task();
    }
    QList<TaskSource<std::shared_ptr<CameraController>>> pending;
};

} // namespace vemlok::test
