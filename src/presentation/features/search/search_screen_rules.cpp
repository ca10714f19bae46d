/*
 * Pure decisions behind the search page: heading texts, grid columns and card shape, a private
 * customer's property, and the texts and ink colour of the tiles. The functions keep no changing
 * state and touch no widgets, so the same arguments give the same result as long as the category
 * catalogue stays the same. For private customers two of them fit together:
 * resolveLockedPropertyId picks an ID from the session or the permitted list, and
 * resolvePrivateLock checks such an ID against the inventory.
 */
#include "presentation/features/search/search_screen_rules.h"

#include "domain/entities/document.h"
#include "domain/entities/enums.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/features/search/property_search.h"
#include "presentation/providers/session_context.h"
#include "shared/rbac/rbac.h"
#include "shared/services/commit/commit_categories.h"

#include <QColor>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSize>

#include <algorithm>
#include <cmath>

namespace vemlok {
namespace {

constexpr int subtitleOcrLimit = 80;

QString noun(SearchFilter filter) {
    return filter == SearchFilter::apartment ? QStringLiteral("lägenheter") : QStringLiteral("fastigheter");
}

// Turns an sRGB channel between 0 and 1 into linear light, with a straight line near black and a
// power curve above it. A channel of 0.5 becomes about 0.214.
double linearChannel(double channel) {
    return channel <= 0.03928 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

} // namespace

SectionHeadingText propertySectionHeading(SearchAudience audience, bool hasQuery, SearchFilter filter) {
    const QString objects = noun(filter);
    // A query outranks the audience: private customers and others then share one text, while
    // authority users get the same title with a subtitle about the chosen company.
    if (hasQuery) {
        if (audience == SearchAudience::authority)
            return {"Matchande " + objects, QStringLiteral("Vi visar objekt inom företaget du har valt.")};
        return {"Matchande " + objects, "Vi visar " + objects + " som matchar söktermen."};
    }
    switch (audience) {
    case SearchAudience::privateCustomer:
        return {"Dina " + objects, QStringLiteral("Här visas objekten som hör till ditt privata konto.")};
    case SearchAudience::authority:
        return {"Aktivt företags " + objects,
                QStringLiteral("Välj företag via Tillsyn-sliden för att växla bestånd.")};
    case SearchAudience::other:
        break;
    }
    return {filter == SearchFilter::apartment ? QStringLiteral("Dina lägenheter")
                                              : QStringLiteral("Ditt bestånd"),
            "Utforska några av dina " + objects + " direkt."};
}

int propertyGridColumns(const QSize& window) {
    // The shorter side decides first, so a wide but low window keeps one column: 1000 x 500 gives
    // 1, 800 x 1000 gives 2 and 900 x 600 gives 3.
    if (std::min(window.width(), window.height()) < 600)
        return 1;
    return window.width() >= 900 ? 3 : 2;
}

double propertyCardAspectRatio(int columns) {
    switch (columns) {
    case 1:
        return 0.82;
    case 2:
        return 0.78;
    default:
        return 0.9;
    }
}

bool offersQuickActions(Role role) {
    // Roles are excluded by name, so a role added to the enum gets quick actions unless it is
    // listed here too.
    return role != Role::fastighetsskotare && role != Role::fastighetsskotareSimpel &&
           role != Role::privatkund && role != Role::myndighet;
}

std::optional<QString> resolveLockedPropertyId(Role role, const SessionContextState& session,
                                               const QStringList& permittedPropertyIds) {
    if (role != Role::privatkund)
        return std::nullopt;
    // A selection of nothing but blanks counts as none and falls through to the permitted IDs,
    // where blank ones are skipped as well.
    if (const QString selected = session.propertyId.value_or(QString()).trimmed(); !selected.isEmpty())
        return selected;
    for (const QString& id : permittedPropertyIds)
        if (const QString trimmed = id.trimmed(); !trimmed.isEmpty())
            return trimmed;
    return std::nullopt;
}

PrivateLock resolvePrivateLock(bool privateCustomer, const std::optional<QString>& resolvedId,
                               const QList<PropertyWebsiteRecord>& inventory) {
    // The match is exact and made for other roles too: they can get held set, though their
    // lockedId stays empty.
    const bool held = resolvedId && std::ranges::any_of(inventory, [&](const PropertyWebsiteRecord& record) {
                          return record.fingerprint == *resolvedId;
                      });
    // With an empty inventory the resolved ID is kept without a push, and first() below is not
    // reached. With records A and C, a resolved B ends as lockedId A with pushToSession set, while
    // held stays false.
    if (held || !privateCustomer || inventory.isEmpty())
        return {.lockedId = privateCustomer ? resolvedId : std::nullopt, .held = held};
    return {.lockedId = inventory.first().fingerprint, .pushToSession = true};
}

QString commitBadgeText(const std::optional<QString>& actionType) {
    if (!actionType || actionType->isEmpty())
        return QStringLiteral("COMMIT");
    // An internal name such as "property_safe" means nothing to the user; its category's title does.
    for (const CommitCategory& category : commitCategoryCatalogue())
        if (category.actionType == *actionType)
            return category.title;
    return actionType->toUpper();
}

QString documentCategory(const Document& document) {
    if (document.metadata) {
        const QJsonValue category = document.metadata->value(QLatin1String("category"));
        // A missing key reads as undefined; that and an explicit null fall back to the document
        // type. A number is accepted as well, so 12 becomes "12".
        if (!category.isNull() && !category.isUndefined())
            return category.toVariant().toString();
    }
    return enumName(document.type).toUpper();
}

std::optional<QString> documentSubtitle(const Document& document) {
    QStringList parts;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Both kinds of slash separate, so "a\b/c.pdf" gives "c.pdf". A path that ends in a separator
    // has an empty last piece and adds no part.
    if (const QString fileName = document.filePath.split(separators).last(); !fileName.isEmpty())
        parts.append(fileName);
    if (document.propertyId)
        parts.append("Fastighet: " + document.propertyId->value());
    if (const QString text = document.ocrText.value_or(QString()); !text.trimmed().isEmpty())
        parts.append(clipText(text, subtitleOcrLimit));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" - "));
}

QColor badgeTextColor(const QColor& background) {
    const double luminance = 0.2126 * linearChannel(background.redF()) +
                             0.7152 * linearChannel(background.greenF()) +
                             0.0722 * linearChannel(background.blueF());
    // The weighted sum runs from 0 for black to 1 for white. Pure yellow reaches about 0.93 and
    // gets black ink, a mid grey with 0.21 gets white.
    return luminance > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

} // namespace vemlok
