#pragma once

#include "shared/services/branding/branding_source_config.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace vemlok {

class ActionRowList;
class AdminConsole;
class TextField;
class WidgetRef;
template <typename T>
class BoundTask;
template <typename T>
class Task;

namespace branding_sources {

// "Brandingkällor": the form that takes the target company's colours and logo from its web site,
// and the list of the allowed companies' branding sources, each fetched again or deleted. Works
// through the branding controller only, so every change reaches the branding in force.
class BrandingSourcesSection final : public QWidget {
    Q_OBJECT

public:
    explicit BrandingSourcesSection(AdminConsole& console, QWidget* parent = nullptr);
    ~BrandingSourcesSection() override;

    // Lists every source anew; the console's start-up load, and the reload after each change.
    BoundTask<void> loadSources();

private:
    QWidget* makeForm();
    void render();
    // Renders once the current event is handled, so that an access change and a click in the same
    // turn meet the list as it was built.
    void scheduleRender();
    void setBusy(bool busy);
    bool mayChange(const QString& companyId) const;
    BoundTask<void> addSource();
    BoundTask<void> refreshSource(BrandingSourceConfig source);
    // Takes the source's colours and logo from its web site, shows them and, on "Spara", stores them as
    // the company's branding, reloads and says what was stored; true when stored. A failure is shown
    // after the lead text.
    BoundTask<bool> fetchInto(BrandingSourceConfig source, QString failureLead);
    BoundTask<void> deleteSource(QString companyId);

    AdminConsole& m_console;
    std::unique_ptr<WidgetRef> m_ref;
    QList<BrandingSourceConfig> m_sources;
    QList<BrandingSourceConfig> m_shown;
    bool m_busy = false;
    // The intro and the form that adds a source, for those who may change the branding.
    QWidget* m_adding = nullptr;
    TextField* m_website = nullptr;
    QPushButton* m_fetch = nullptr;
    QWidget* m_emptyCard = nullptr;
    QLabel* m_empty = nullptr;
    // The last listing failed, so an empty list says nothing.
    bool m_loadFailed = false;
    ActionRowList* m_list = nullptr;
};

} // namespace branding_sources
} // namespace vemlok
