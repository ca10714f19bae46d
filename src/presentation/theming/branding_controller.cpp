/*
 * Keeps the branding of the current company in step with the stored records, and imports, saves,
 * deletes and reorders those records. Operations are coroutines that can finish after the
 * controller is gone or the company has changed. They therefore hold the store by shared pointer,
 * and those that publish a state first check a weak token for the controller's lifetime. The
 * provider at the end drives the loads from the access context and from a timer.
 */
#include "presentation/theming/branding_controller.h"

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/json/json_errors.h"
#include "core/log/log.h"
#include "core/time/timestamp.h"
#include "presentation/providers/rbac_provider.h"
#include "shared/services/branding/branding_config_store.h"
#include "shared/services/branding/branding_import_service.h"
#include "shared/services/branding/branding_source_config.h"

#include <algorithm>

using namespace std::chrono_literals;

namespace vemlok {
namespace {

const QString logName = QStringLiteral("BrandingController");

// Seven characters ("#" and six digits) are opaque; otherwise the digits carry the alpha as the
// highest byte, so eight digits after "#" set their own alpha and six without "#" give alpha 0.
QColor parseHex(const QString& text) {
    // "#FF5722" has seven characters and becomes "ff#FF5722"; removing the "#" leaves ffFF5722,
    // which is opaque.
    QString digits = text.size() == 7 ? QStringLiteral("ff") + text : text;
    if (const qsizetype hash = digits.indexOf(QLatin1Char('#')); hash >= 0)
        digits.remove(hash, 1);
    const auto isHexDigit = [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    };
    // Sixteen hex digits are the most a quint64 can hold. Checking each character first also
    // rejects what toULongLong would let through, such as surrounding spaces or a "0x" prefix.
    bool ok =
        !digits.isEmpty() && digits.size() <= 16 && std::all_of(digits.cbegin(), digits.cend(), isHexDigit);
    const quint64 value = ok ? digits.toULongLong(&ok, 16) : 0;
    if (!ok)
        throw FormatError(QStringLiteral("Invalid colour: ") + text);
    // With more than eight digits only the last eight count.
    return QColor::fromRgba(static_cast<QRgb>(value & 0xFFFFFFFFu));
}

QString colorToHex(const QColor& color) {
    // Drops the alpha and pads to six lower-case digits, so pure blue gives "#0000ff".
    return QStringLiteral("#%1").arg(color.rgb() & 0xFFFFFFu, 6, 16, QLatin1Char('0'));
}

BrandingState stateOf(const BrandingSourceConfig& record) {
    BrandingState state{.palette = {}, .logoUrl = record.logoUrl, .companyId = record.companyId};
    // A malformed colour throws out of this function, so a caller's setState is not reached and
    // the previous state stays.
    for (const QString& hex : record.paletteHex)
        state.palette += parseHex(hex);
    return state;
}

} // namespace

BrandingController::BrandingController(std::shared_ptr<BrandingImportService> importer,
                                       std::shared_ptr<BrandingConfigStore> store)
    : StateNotifier<BrandingState>(BrandingState{})
    , m_importer(std::move(importer))
    , m_store(std::move(store))
    , m_self(std::make_shared<BrandingController*>(this)) {}

BrandingController::~BrandingController() = default;

// The id is taken by value because the coroutine still needs it after the caller's string may be
// gone.
Task<void> BrandingController::loadForCompany(QString companyId, BrandingLoadOptions options) {
    if (companyId.isEmpty()) {
        clear();
        co_return;
    }
    // The id is set before the record arrives, so a second unforced call for the same company
    // returns at once, without waiting for the running load.
    if (!options.force && m_currentCompanyId == companyId)
        co_return;
    m_currentCompanyId = companyId;
    // Taken before the first suspension, as members must not be touched afterwards until the token
    // is known to be alive.
    const std::weak_ptr<BrandingController*> self = m_self;
    // The store must outlive its running load, even when this controller is disposed meanwhile.
    const auto store = m_store;
    auto loading = store->load(companyId);
    const std::optional<BrandingSourceConfig> record = co_await std::move(loading);
    // Locking keeps only the token alive, not the controller, so no further await may come between
    // this check and the use of members.
    const auto alive = self.lock();
    // Another company's load began meanwhile: its result decides, not this late one.
    if (!alive || m_currentCompanyId != companyId)
        co_return;
    if (!record) {
        // The company id is published even without a record, which tells this state from the
        // cleared one.
        setState(BrandingState{.palette = {}, .logoUrl = {}, .companyId = companyId});
        logNamed(logName, QStringLiteral("No branding config for %1, using empty palette").arg(companyId));
        co_return;
    }
    setState(stateOf(*record));
    logNamed(logName, QStringLiteral("Loaded branding for %1 palette=[%2]")
                          .arg(companyId, record->paletteHex.join(QStringLiteral(", "))));
}

Task<QList<BrandingSourceConfig>> BrandingController::listSources() {
    return m_store->loadAll();
}

NoBrandingColors::NoBrandingColors()
    : Error(QStringLiteral("Inga färger hittades på webbplatsen.")) {}

// Uses no member after its first suspension, only the copied pointers, so it needs no lifetime
// token and can finish without the controller.
Task<BrandingSourceConfig> BrandingController::fetchSource(QString companyId, QString companyName,
                                                           QString websiteUrl, std::stop_token stop) {
    const auto store = m_store;
    const auto importer = m_importer;
    auto importing = importer->fromWebsite(websiteUrl, std::move(stop));
    const BrandingImportResult imported = co_await std::move(importing);
    if (imported.colors.isEmpty())
        throw NoBrandingColors();
    if (companyName.isEmpty()) {
        auto loading = store->load(companyId);
        const std::optional<BrandingSourceConfig> stored = co_await std::move(loading);
        // The stored name is looked up only if none was given, and the id stands in when the
        // record is missing or its name is empty.
        companyName = stored && !stored->companyName.isEmpty() ? stored->companyName : companyId;
    }
    co_return BrandingSourceConfig{
        .companyId = companyId,
        .companyName = companyName,
        .websiteUrl = websiteUrl,
        .paletteHex = imported.colors,
        .logoUrl = imported.logoUrl,
        .lastFetched = Timestamp::now(),
    };
}

Task<void> BrandingController::saveSource(BrandingSourceConfig record) {
    if (record.paletteHex.isEmpty())
        throw NoBrandingColors();
    const std::weak_ptr<BrandingController*> self = m_self;
    const auto store = m_store;
    auto storing = store->upsert(record);
    co_await std::move(storing);
    // Reached only if the upsert did not throw. Making the record's company current also causes a
    // load still running for another company to discard its result.
    if (self.lock()) {
        m_currentCompanyId = record.companyId;
        setState(stateOf(record));
    }
}

Task<void> BrandingController::deleteSource(QString companyId) {
    const std::weak_ptr<BrandingController*> self = m_self;
    const auto store = m_store;
    co_await store->remove(companyId);
    // Deleting another company's record leaves the branding in force untouched.
    if (self.lock() && m_currentCompanyId == companyId)
        clear();
}

// Moves a colour to the front, or adds it there if the palette lacks it: with #112233, #ff5722
// stored, choosing FF5722 gives #ff5722, #112233. Without a stored record nothing happens.
Task<void> BrandingController::prioritizeColor(QColor color, QString companyId) {
    const std::weak_ptr<BrandingController*> self = m_self;
    const auto store = m_store;
    auto loading = store->load(companyId);
    const std::optional<BrandingSourceConfig> record = co_await std::move(loading);
    if (!record)
        co_return;
    // The comparison is by text and without alpha, so an entry written with eight digits is not
    // recognised as the same colour.
    const QString first = colorToHex(color);
    QStringList palette{first};
    for (const QString& hex : record->paletteHex) {
        // Records hold their colours in lower case; one written otherwise is the same colour.
        if (hex.toLower() != first)
            palette += hex;
    }
    const BrandingSourceConfig reordered = record->copyWith(palette);
    co_await store->upsert(reordered);
    // The record is stored for whichever company was named, but the state follows only if that
    // company is current.
    if (self.lock() && m_currentCompanyId == companyId)
        setState(stateOf(reordered));
}

void BrandingController::clear() {
    // Resetting the id also makes any load still running discard its result, since its company no
    // longer matches.
    m_currentCompanyId.reset();
    setState(BrandingState{});
}

const StateNotifierProvider<BrandingController>
    brandingStateProvider(QStringLiteral("brandingStateProvider"), [](Ref& ref) {
        // The services are read, not watched, so a change in them does not rebuild the controller
        // and lose its state.
        auto controller = std::make_shared<BrandingController>(ref.read(brandingImportServiceProvider),
                                                               ref.read(brandingConfigStoreProvider));
        // The latest access context, for the periodic reload.
        auto context = std::make_shared<RbacContextPtr>();
        // Firing immediately fills the shared context and starts the first load before the timer
        // is created.
        ref.listen(
            rbacProvider,
            [controller, context](const RbacContextPtr& next) {
                *context = next;
                controller->loadForCompany(next->companyId).detach();
            },
            ListenOptions{.fireImmediately = true});
        // Without force each reload would return early, because the company is already the current
        // one. The role is tested at each tick, so a change of user takes effect without a new
        // timer.
        std::shared_ptr<ClockTimer> reload = Clock::current().periodic(60s, [controller, context] {
            if (*context && (*context)->role != Role::privatkund)
                controller->loadForCompany((*context)->companyId, {.force = true}).detach();
        });
        // This callback keeps the timer object referenced until disposal, and then releases it.
        ref.onDispose([reload]() mutable { reload.reset(); });
        return controller;
    });

} // namespace vemlok
