/*
 * Loads the company names by id and builds the title of a company's company-wide checks. A failed
 * listing is logged rather than passed on, so watchers get an empty map instead of an error.
 */
#include "presentation/providers/company_names_provider.h"

#include "core/async/task.h"
#include "core/log/log.h"
#include "core/prefs/preference_store_provider.h"
#include "shared/services/company/company_store.h"
#include "shared/services/network/commit_api_dio.h"

namespace vemlok {

const FutureProvider<QHash<QString, QString>> companyNamesProvider =
    FutureProvider<QHash<QString, QString>>(
        QStringLiteral("companyNamesProvider"),
        [](Ref& ref) -> Task<QHash<QString, QString>> {
            const auto store = std::make_shared<CompanyStore>(
                createCommitApiClient(ref, companyStoreTimeouts), ref.read(preferenceStoreProvider));
            QHash<QString, QString> names;
            try {
                auto listing = store->listCompanies();
                // Blank names are left out, so that companyWideTitle() falls back to the id
                // instead of ending in a bare dash.
                for (const CompanyRecord& company : co_await std::move(listing))
                    if (!company.name.trimmed().isEmpty())
                        names.insert(company.id, company.name.trimmed());
            } catch (const std::exception& error) {
                logNamed(QStringLiteral("companyNamesProvider"),
                         QStringLiteral("Company names unavailable error=") +
                             QString::fromUtf8(error.what()));
            }
            co_return names;
        })
        .autoDispose();

QString companyWideTitle(const QString& companyId, const QHash<QString, QString>& names,
                         bool severalCompanies) {
    const QString title = QStringLiteral("Gäller samtliga fastigheter");
    if (!severalCompanies || companyId.isEmpty())
        return title;
    // With the name "Alfa" stored for "c1" the title ends in "– Alfa", without an entry in "– c1".
    return title + QStringLiteral(" – ") + names.value(companyId, companyId);
}

} // namespace vemlok
