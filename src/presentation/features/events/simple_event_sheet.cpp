#include "presentation/features/events/simple_event_sheet.h"

#include "core/async/task.h"
#include "core/providers/provider_container.h"
#include "data/repositories/repository_providers.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/features/auth/auth_state_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/progress_circle.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/auth_provider.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUuid>
#include <QVBoxLayout>

#include <stdexcept>

namespace vemlok {
namespace {

// The create form: title and note; the entry is dated now.
class SimpleEventSheet final : public QWidget {
public:
    SimpleEventSheet(ProviderContainer& container, QString companyId, QString propertyId,
                     const std::optional<QString>& propertyLabel, OverlayRoute<Commit> route)
        : m_container(container)
        , m_companyId(std::move(companyId))
        , m_propertyId(std::move(propertyId))
        , m_route(std::move(route))
        , m_title(new TextField(QStringLiteral("Titel")))
        , m_note(new QPlainTextEdit)
        , m_save(makeButton(ButtonKind::filled, QStringLiteral("Spara händelse"))) {
        setObjectName(QStringLiteral("simpleEventSheet"));
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(24, 8, 24, 24);
        layout->setSpacing(12);
        auto* heading = plainLabel(QStringLiteral("Skapa händelse"));
        QFont headingFont = textStyleFont(TextStyle::titleLarge);
        headingFont.setWeight(QFont::ExtraBold);
        heading->setFont(headingFont);
        layout->addWidget(heading);
        if (const QString label = propertyLabel.value_or(QString()).trimmed(); !label.isEmpty())
            layout->addWidget(plainLabel(label));
        m_title->setObjectName(QStringLiteral("simpleEventTitle"));
        m_title->lineEdit()->setPlaceholderText(QStringLiteral("T.ex. Bytt lampa i trapphuset"));
        connect(m_title, &TextField::textChanged, this, [this] { m_title->setErrorText({}); });
        layout->addWidget(m_title);
        m_note->setObjectName(QStringLiteral("simpleEventNote"));
        m_note->setPlaceholderText(QStringLiteral("Anteckning (valfritt)"));
        m_note->setFixedHeight(90);
        layout->addWidget(m_note);
        m_save->setObjectName(QStringLiteral("simpleEventSave"));
        connect(m_save, &QPushButton::clicked, this, [this] { save().detach(); });
        layout->addWidget(m_save);
    }

private:
    Task<void> save() {
        const QString title = m_title->text().trimmed();
        if (title.isEmpty()) {
            m_title->setErrorText(QStringLiteral("Skriv en titel"));
            co_return;
        }
        setSaving(true);
        QPointer<SimpleEventSheet> self(this);
        try {
            auto storing = store(title);
            const Commit stored = co_await std::move(storing);
            if (self)
                m_route.pop(stored);
        } catch (const std::exception& error) {
            if (!self)
                co_return;
            setSaving(false);
            showSnackBar(this,
                         QStringLiteral("Kunde inte spara händelsen: ") + QString::fromUtf8(error.what()));
        }
    }

    Task<Commit> store(QString title) {
        const AuthSessionPtr session = m_container.read(authSessionProvider);
        const QString userId = session ? session->userId().trimmed() : QString();
        if (userId.isEmpty())
            throw std::logic_error("Du behöver vara inloggad för att skapa en händelse.");
        Commit entry{.id = UniqueId(QUuid::createUuid().toString(QUuid::WithoutBraces)),
                     .companyId = UniqueId(m_companyId),
                     .createdBy = UniqueId(userId),
                     .propertyId = UniqueId(m_propertyId),
                     .source = ZevivoVource::manual,
                     .dateContext = CommitDateContext::performed,
                     .date = Timestamp::now(),
                     .actionType = QStringLiteral("handelse"),
                     .component = title,
                     .tags = QStringList{QStringLiteral("händelse")},
                     .transcript = m_note->toPlainText().trimmed()};
        return m_container.read(commitRepositoryProvider)->create(std::move(entry));
    }

    void setSaving(bool saving) {
        m_title->setEnabled(!saving);
        m_note->setEnabled(!saving);
        m_save->setEnabled(!saving);
        setButtonBusy(m_save, saving, 18, 2);
    }

    ProviderContainer& m_container;
    QString m_companyId;
    QString m_propertyId;
    OverlayRoute<Commit> m_route;
    TextField* m_title;
    QPlainTextEdit* m_note;
    QPushButton* m_save;
};

} // namespace

Task<std::optional<Commit>> showCreateSimpleEventSheet(const QWidget* context, const QString& companyId,
                                                       const QString& propertyId,
                                                       const std::optional<QString>& propertyLabel) {
    ProviderContainer& container = ProviderScope::containerOf(context);
    return showAppModalBottomSheet<Commit>(
        context, {.builder =
                      [&container, companyId, propertyId, propertyLabel](const OverlayRoute<Commit>& route) {
                          return new SimpleEventSheet(container, companyId, propertyId, propertyLabel, route);
                      },
                  .showDragHandle = true,
                  .useSafeArea = true});
}

} // namespace vemlok
