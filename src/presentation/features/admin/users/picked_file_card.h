#pragma once

#include <QFrame>

class QLabel;

namespace vemlok {

// The card of a file chosen for an import: the icon and colour of its extension, its name in
// semi-bold and its size, on a faint blue-grey ground. Its parts are named after `namePrefix`
// ("<prefix>FileBox", "<prefix>FileName", "<prefix>FileSize").
class PickedFileCard final : public QFrame {
    Q_OBJECT

public:
    explicit PickedFileCard(const QString& namePrefix, QWidget* parent = nullptr);

    void setFile(const QString& name, qint64 size);

private:
    QLabel* m_icon;
    QLabel* m_name;
    QLabel* m_size;
};

} // namespace vemlok
