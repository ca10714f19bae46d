#include "presentation/features/search/commit_text_rules.h"

#include "domain/entities/commit.h"
#include "shared/services/auth/user_records.h"

namespace vemlok {

// Stand-ins until the search screen's work fills these in.
QString commitTitle(const Commit& commit) {
    return commit.component.value_or(QString());
}

std::optional<QString> commitPreviewText(const Commit& commit) {
    return commit.transcript;
}

std::optional<QString> stripPerformedByLine(const std::optional<QString>& text) {
    return text;
}

QString clipText(const QString& text, int max) {
    return text.left(max);
}

std::optional<QString> commitPerformedByLabel(const Commit&, const QHash<QString, AuthUserRecord>&) {
    return std::nullopt;
}

QStringList visibleCommitTags(const QStringList& tags) {
    return tags;
}

bool commitMatchesAnyProperty(const Commit& commit, const QSet<QString>& propertyIds) {
    return propertyIds.contains(commit.propertyId.value());
}

} // namespace vemlok
