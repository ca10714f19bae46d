#pragma once

#include "presentation/features/admin/users/document_import/address_matching.h"

#include <QColor>
#include <QString>

namespace vemlok::document_import {

// The colours of the review; each status keeps its own, so that green, amber and red say something.
namespace review_colours {
inline const QColor green(0x2e, 0x7d, 0x32);
inline const QColor amber(0xf9, 0xa8, 0x25);
inline const QColor red(0xc6, 0x28, 0x28);
inline const QColor orange(0xef, 0x6c, 0x00);
inline const QColor grey(0x75, 0x75, 0x75);
} // namespace review_colours

// How a record's pairing shows: its colour, its icon and the banner's icon.
struct StatusLook final {
    QColor colour;
    QString icon;
    QString bannerIcon;
};

inline StatusLook lookOf(MatchConfidence confidence) {
    switch (confidence) {
    case MatchConfidence::Perfect:
        return {review_colours::green, QStringLiteral("check_circle"),
                QStringLiteral("check_circle_outline")};
    case MatchConfidence::Partial:
        return {review_colours::amber, QStringLiteral("help_outline"), QStringLiteral("warning_amber")};
    case MatchConfidence::None:
        break;
    }
    return {review_colours::red, QStringLiteral("error_outline"), QStringLiteral("error_outline")};
}

} // namespace vemlok::document_import
