#pragma once

#include "core/error.h"
#include "core/providers/state_notifier.h"
#include "core/providers/state_notifier_provider.h"
#include "presentation/theming/branding_state.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>

namespace vemlok {

class BrandingConfigStore;
class BrandingImportService;
struct BrandingSourceConfig;
template <typename T>
class Task;

// A web page without colours, whose import would leave the company without a palette.
class NoBrandingColors final : public Error {
public:
    NoBrandingColors();
};

struct BrandingLoadOptions final {
    // Load even when the company's branding is the one in force.
    bool force = false;
};

// Loads, refreshes, reorders and deletes branding records and holds the branding in force. Every
// new state is published, also one equal to the last, as each load replaces the state.
class BrandingController final : public StateNotifier<BrandingState> {
public:
    BrandingController(std::shared_ptr<BrandingImportService> importer,
                       std::shared_ptr<BrandingConfigStore> store);
    ~BrandingController() override;

    // An empty id clears the branding. A load whose company is no longer the current one when its
    // record arrives leaves the state alone.
    Task<void> loadForCompany(QString companyId, BrandingLoadOptions options = {});
    Task<QList<BrandingSourceConfig>> listSources();
    // Imports colours and logo from the web site as a record of the company, named as given, else as
    // its stored record is, else by its id. Stores nothing: the record is for the user to look at
    // before saveSource. Fails with NoBrandingColors when the page gives no colour; a stop requested
    // before the import is done ends it.
    Task<BrandingSourceConfig> fetchSource(QString companyId, QString companyName, QString websiteUrl,
                                           std::stop_token stop = {});
    // Stores the record and makes it the branding in force; fails, changing nothing, when the store
    // does not take it.
    Task<void> saveSource(BrandingSourceConfig record);
    Task<void> deleteSource(QString companyId);
    // Makes the colour the first of the company's palette.
    Task<void> prioritizeColor(QColor color, QString companyId);

    const std::optional<QString>& currentCompanyId() const { return m_currentCompanyId; }

    bool updateShouldNotify(const BrandingState&, const BrandingState&) const override { return true; }

private:
    void clear();

    std::shared_ptr<BrandingImportService> m_importer;
    std::shared_ptr<BrandingConfigStore> m_store;
    std::optional<QString> m_currentCompanyId;
    // Lets a running operation notice that the controller is gone.
    std::shared_ptr<BrandingController*> m_self;
};

// The branding in force, following the active company: at once, on every new access context and,
// except for private customers, by a forced reload every 60 seconds.
extern const StateNotifierProvider<BrandingController> brandingStateProvider;

} // namespace vemlok
