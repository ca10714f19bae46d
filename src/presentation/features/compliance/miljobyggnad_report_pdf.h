#pragma once

#include "core/time/timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace vemlok {

template <typename T>
class Task;

// One attachment of the journal entry behind a criterion: its pages, or why there are none.
struct MiljobyggnadAttachment final {
    QString label;
    QList<QByteArray> images;
    std::optional<QString> note;
};

struct MiljobyggnadEvidence final {
    std::optional<Timestamp> date;
    std::optional<QString> performedBy;
    std::optional<QString> summary;
    QList<MiljobyggnadAttachment> attachments;
};

struct MiljobyggnadReportItem final {
    QString criterionId;
    QString title;
    bool obligatory = false;
    bool done = false;
    bool present = false;
    bool companyWide = false;
    int points = 0;
    std::optional<Timestamp> lastPerformed;
    std::optional<Timestamp> nextDue;
    std::optional<MiljobyggnadEvidence> evidence;
};

struct MiljobyggnadReportData final {
    QString propertyName;
    QString address;
    int points = 0;
    int obligatoryDone = 0;
    int obligatoryTotal = 0;
    QList<MiljobyggnadReportItem> items;
};

// The report as a PDF. Throws when the fonts cannot be read or an image cannot be decoded.
QByteArray miljobyggnadReportPdfBytes(const MiljobyggnadReportData& data);
Task<QByteArray> buildMiljobyggnadReportPdf(MiljobyggnadReportData data);

} // namespace vemlok
