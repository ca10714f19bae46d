/*
 * Shows the manual entry form in a scrolling page and keeps its locked property up to date.
 * Changes in the providers listened to all lead to rebuild(), which works out the lock afresh from
 * the role, the session and the permitted properties, so no lock state is kept here.
 */
#include "presentation/features/commit_voice/commit_voice_screen.h"

#include "core/providers/widget_ref.h"
#include "presentation/features/commit/commit_voice_view_model.h"
#include "presentation/features/commit_voice/manual_entry_form.h"
#include "presentation/features/search/search_screen_rules.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/providers/session_context.h"

#include <QBoxLayout>
#include <QScrollArea>

namespace vemlok {

CommitVoiceScreen::CommitVoiceScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , m_ref(std::make_unique<WidgetRef>(container, this))
    , m_form(new ManualEntryForm(container)) {
    setObjectName(QStringLiteral("commitVoiceScreen"));
    auto* page = new QScrollArea;
    page->setObjectName(QStringLiteral("commitVoicePage"));
    // The scroll area takes ownership of the form, which was created without a parent.
    page->setWidget(m_form);
    page->setWidgetResizable(true);
    page->setFrameShape(QFrame::NoFrame);
    page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page);

    const auto rebuildOnChange = [this](const auto&) { rebuild(); };
    m_ref->listen(commitVoiceViewModelProvider, rebuildOnChange);
    m_ref->listen(rbacProvider, rebuildOnChange);
    m_ref->listen(sessionContextProvider, rebuildOnChange);
    // Sets the lock from the current values at once, without waiting for a first change.
    rebuild();
}

// Defined here, where WidgetRef is a complete type; the header only declares it, and the
// unique_ptr needs the full type to delete it.
CommitVoiceScreen::~CommitVoiceScreen() = default;

void CommitVoiceScreen::rebuild() {
    const RbacContextPtr context = m_ref->read(rbacProvider);
    m_form->setLockedPropertyId(resolveLockedPropertyId(context->role, m_ref->read(sessionContextProvider),
                                                        context->permittedPropertyIds));
}

} // namespace vemlok
