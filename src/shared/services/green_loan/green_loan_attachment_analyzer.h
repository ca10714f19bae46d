#pragma once

#include "shared/services/green_loan/green_loan_assessment.h"
#include "shared/services/network/write_path.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <exception>
#include <memory>

namespace vemlok {

class PreferenceStore;

// Not one attachment of a call reached the backend's analysis.
class GreenLoanAnalysisUnavailable final : public std::exception {
public:
    const char* what() const noexcept override { return "GreenLoanAnalysisUnavailable"; }
};

// Sends the PDF attachments of an energy-declaration entry to the backend's analysis, one at a
// time, and reads the declaration values from its answers.
class GreenLoanAttachmentAnalyzer final {
public:
    // Without a client (no backend base URL) every call answers an empty list.
    explicit GreenLoanAttachmentAnalyzer(std::shared_ptr<ApiClient> client);
    // Over a backend client with 15 s to connect and 60 s to receive; none for an empty base URL.
    static GreenLoanAttachmentAnalyzer create(std::shared_ptr<PreferenceStore> preferences,
                                              const QString& baseUrl);

    bool hasBackend() const { return m_writes.client() != nullptr; }
    // The values found in the answers, in the order found. Raises GreenLoanAnalysisUnavailable
    // when no address got an answer that counts: no answer at all, 401, 403, 408, 429 or 5xx.
    Task<QList<GreenLoanInputs>> analyzePerAttachment(QString companyId, QStringList urls);

private:
    WritePath m_writes;
};

} // namespace vemlok
