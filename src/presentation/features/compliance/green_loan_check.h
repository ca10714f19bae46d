#pragma once

#include "presentation/features/compliance/compliance_entry.h"
#include "shared/services/green_loan/green_loan_assessment.h"
#include "shared/services/green_loan/green_loan_attachment_analyzer.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QToolButton;

namespace vemlok {

class CommitRepository;
class PropertyInventoryStore;

// Category "energideklaration" or "energi", or a title about an energy declaration or class.
bool isEnergyDeclarationEntry(const ComplianceEntry& entry);
// The values of the "Label: value" lines that the display lines and the document import write.
GreenLoanInputs greenLoanInputsFromNotes(const std::optional<QString>& notes);
// The stored indication (assessed again when its inputs changed), else one from the notes.
std::optional<GreenLoanAssessment> resolveGreenLoanForEntry(const ComplianceEntry& entry);
// eligible 3, nearly 2, notEligible 1, unknown 0.
int greenLoanRank(GreenLoanStatus status);
// The best indication of the energy-declaration entries; the first of equal rank.
std::optional<GreenLoanAssessment> greenLoanForEntries(const QList<ComplianceEntry>& entries);

enum class GreenLoanFilterBucket { eligible, nearly, none };
GreenLoanFilterBucket greenLoanBucketOf(const QList<ComplianceEntry>& entries);

// The address of every "url=" part in the text, in order.
QStringList attachmentUrlsFromNotes(const std::optional<QString>& text);
// The company segment of a backend attachment address ("/attachments/<company>/..."), else the fallback.
QString companyIdFromAttachmentUrl(const QString& url, const QString& fallback);
// No stored indication yet, or one without the read marks of the current reading.
bool needsPdfRead(const ComplianceEntry& entry);

// What the green-loan warm-up works with.
struct GreenLoanWarmUp final {
    std::shared_ptr<GreenLoanAttachmentAnalyzer> analyzer;
    std::shared_ptr<CommitRepository> commits;
    std::shared_ptr<PropertyInventoryStore> store;
};

// Sends the unread PDF attachments of every energy-declaration entry to the backend's analysis,
// one request at a time, and stores each result with its read marks. The results go into the
// newest stored copy of each record, changing only the entries' "greenLoan". True when a record
// was saved. A failed save ends the warm-up with its error.
Task<bool> warmGreenLoanAssessments(QList<PropertyComplianceModel> models, GreenLoanWarmUp warmUp);

// The expandable green-loan box of a property card, for "eligible" and "nearly".
class GreenLoanTip final : public QWidget {
public:
    explicit GreenLoanTip(GreenLoanAssessment assessment, QWidget* parent = nullptr);

    // A new assessment keeps whether the tip is open.
    void setAssessment(GreenLoanAssessment assessment);
    bool isExpanded() const { return m_expanded; }
    void toggle();

private:
    void render();

    GreenLoanAssessment m_assessment;
    bool m_expanded = false;
    QToolButton* m_header = nullptr;
    QToolButton* m_expand = nullptr;
    QWidget* m_details = nullptr;
};

} // namespace vemlok
