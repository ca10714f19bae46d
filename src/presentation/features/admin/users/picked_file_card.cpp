/*
 * Builds a small card with an icon beside a file's name and size. The constructor lays out empty
 * labels, and setFile fills them; it can be called again to show another file.
 */
#include "presentation/features/admin/users/picked_file_card.h"

#include "presentation/features/admin/users/document_import/import_texts.h"
#include "presentation/features/admin/users/tinted_box.h"
#include "presentation/features/compliance/compliance_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/text_label.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>

namespace vemlok {
namespace {

// Serves both as the card's tint and as the icon colour for unknown file types.
const QColor blueGrey(0x60, 0x7d, 0x8b);

// The choice rests on the name's last suffix in any letter case, not on the content: "Lista.CSV"
// gets the table icon, and a name without a suffix gets the general one.
std::pair<QString, QColor> fileIconOf(const QString& name) {
    const QString extension = QFileInfo(name).suffix().toLower();
    if (extension == QLatin1String("pdf"))
        return {QStringLiteral("picture_as_pdf"), QColor(0xc6, 0x28, 0x28)};
    if (extension == QLatin1String("json"))
        return {QStringLiteral("data_object"), QColor(0xef, 0x6c, 0x00)};
    if (extension == QLatin1String("csv"))
        return {QStringLiteral("table_chart"), QColor(0x2e, 0x7d, 0x32)};
    return {QStringLiteral("insert_drive_file"), blueGrey};
}

} // namespace

// The labels are made without a parent. Adding them to layouts that belong to this frame makes
// them its children, so they are deleted with it.
PickedFileCard::PickedFileCard(const QString& namePrefix, QWidget* parent)
    : QFrame(parent) {
    setObjectName(namePrefix + QStringLiteral("FileBox"));
    tintBox(this, blueGrey);
    auto* row = new QHBoxLayout(this);
    m_icon = new QLabel;
    row->addWidget(m_icon);
    auto* texts = new QVBoxLayout;
    m_name = makeTextLabel(QString(), TextStyle::bodyMedium, QFont::DemiBold);
    m_name->setObjectName(namePrefix + QStringLiteral("FileName"));
    m_size = makeTextLabel(QString(), TextStyle::bodySmall);
    m_size->setObjectName(namePrefix + QStringLiteral("FileSize"));
    texts->addWidget(m_name);
    texts->addWidget(m_size);
    // The stretch gives the texts the width that the icon leaves over.
    row->addLayout(texts, 1);
}

void PickedFileCard::setFile(const QString& name, qint64 size) {
    const auto [icon, colour] = fileIconOf(name);
    m_icon->setPixmap(namedMaterialIcon(icon, colour).pixmap(32, 32));
    m_name->setText(name);
    m_size->setText(document_import::formatFileSize(size));
}

} // namespace vemlok
