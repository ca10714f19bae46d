/*
 * Builds small compliance models for the report tests and reads a finished PDF back as page texts
 * and a title. A company-wide model is an ordinary one with a special fingerprint and payload. The
 * title comes from the external program pdfinfo, which must be on the path where the tests run. A
 * guard object swaps the shared font source for one that gives no bytes.
 */
#pragma once

#include "core/json/json_reader.h"
#include "pdf_inspection.h"
#include "presentation/features/compliance/compliance_entry.h"
#include "presentation/features/compliance/report_layout.h"

#include <QProcess>
#include <QTemporaryFile>

// What the report tests share: small models, and the pages and title of a PDF as a reader sees them.
namespace vemlok::test {

inline ComplianceEntry reportEntry(const QString& id, const QString& title, std::optional<Timestamp> nextDue,
                                   int warningDays = 30) {
    ComplianceEntry e;
    e.id = id;
    e.title = title;
    e.nextDue = nextDue;
    e.warningDays = warningDays;
    return e;
}

inline PropertyComplianceModel reportModel(const QString& fingerprint, const QString& name,
                                           QList<ComplianceEntry> entries) {
    PropertyComplianceModel m;
    m.record.companyId = QStringLiteral("c1");
    m.record.fingerprint = fingerprint;
    m.record.name = name;
    m.entries = std::move(entries);
    return m;
}

inline PropertyComplianceModel companyWideModel(QList<ComplianceEntry> entries) {
    PropertyComplianceModel m =
        reportModel(QString::fromUtf8(companyRegelcenterFingerprint),
                    QStringLiteral("Gäller samtliga fastigheter"), std::move(entries));
    m.record.rawPayload = makeRawPayload(parseJson(QStringLiteral(R"({"companyRegelcenter":true})")));
    return m;
}

// The text of each page.
inline QStringList pdfPageTexts(const QByteArray& pdf) {
    QStringList pages = pdfText(pdf).split(QLatin1Char('\f'));
    // A form feed after the last page leaves an empty piece: "A\fB\f" splits into three, and two
    // pages remain.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

inline QString pdfTitle(const QByteArray& pdf) {
    QTemporaryFile file;
    // The flush matters, since another process opens the file by its name while this one still
    // holds it.
    EXPECT_TRUE(file.open() && file.write(pdf) == pdf.size() && file.flush());
    QProcess process;
    process.start(QStringLiteral("pdfinfo"), {file.fileName()});
    EXPECT_TRUE(process.waitForFinished(30000));
    for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(QStringLiteral("Title:")))
            return line.mid(6).trimmed();
    return {};
}

// Makes the report fonts unreadable while it lives.
class FailingReportFonts final {
public:
    FailingReportFonts()
        : m_saved(report::fontSource()) {
        // The source is shared by the whole process, so the destructor must put the saved one
        // back, and nested guards must end in reverse order.
        report::fontSource() = [](const QString&) -> QByteArray { return {}; };
    }
    ~FailingReportFonts() { report::fontSource() = m_saved; }

private:
    report::FontSource m_saved;
};

} // namespace vemlok::test
