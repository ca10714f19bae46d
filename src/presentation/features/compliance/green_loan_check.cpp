/*
 * Judges from a property's energy declarations whether it is a candidate for a green loan, and
 * shows the verdict. The inputs come from labelled lines in an entry's notes or from the
 * assessment in its greenLoan JSON; resolveGreenLoanForEntry chooses between them, and
 * greenLoanForEntries keeps the best result. warmGreenLoanAssessments fills the stored assessments
 * by having attachments analysed, and marks the entries so that needsPdfRead passes over them
 * later. GreenLoanTip draws one assessment as a box that folds out.
 */
#include "presentation/features/compliance/green_loan_check.h"

#include "core/async/task.h"
#include "core/json/json_reader.h"
#include "domain/entities/commit.h"
#include "domain/repositories/commit_repository.h"
#include "presentation/theming/material_icons.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/property/property_inventory_store.h"

#include <QColor>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <nlohmann/json.hpp>

namespace vemlok {
namespace {

// Returns the first group of the pattern, so a pattern passed in needs one. It is read as UTF-8
// because labels such as Nybyggnadsår hold letters outside ASCII.
std::optional<QString> labelled(const QString& notes, const char* pattern) {
    const QRegularExpression expression(QString::fromUtf8(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
    const auto match = expression.match(notes);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).trimmed();
}

std::optional<double> firstNumber(const std::optional<QString>& text) {
    if (!text)
        return std::nullopt;
    thread_local const QRegularExpression number(QStringLiteral(R"(-?\d+(?:[,.]\d+)?)"));
    const auto match = number.match(*text);
    return match.hasMatch() ? std::optional<double>(
                                  match.captured().replace(QLatin1Char(','), QLatin1Char('.')).toDouble())
                            : std::nullopt;
}

std::optional<GreenLoanAssessment> best(const QList<GreenLoanAssessment>& assessments) {
    // The strict comparison keeps the first of several with equal rank. The first assessment is
    // taken whatever its rank, so an unknown one is returned when there is nothing better, and
    // nullopt comes only from an empty list.
    std::optional<GreenLoanAssessment> chosen;
    for (const GreenLoanAssessment& assessment : assessments)
        if (!chosen || greenLoanRank(assessment.status) > greenLoanRank(chosen->status))
            chosen = assessment;
    return chosen;
}

// Reads the id through ComplianceEntry::fromRaw and not straight from the JSON, so that the rules
// there for an entry's id hold for the match as well.
QString idOfStored(const Json& raw, const QString& fingerprint) {
    return ComplianceEntry::fromRaw(raw, fingerprint).id;
}

// Writes the new objects into the stored copy of the record as it is at the save, so that changes
// saved since the screen's copy was read stay.
Task<void> saveGreenLoans(const GreenLoanWarmUp& warmUp, PropertyWebsiteRecord record,
                          QHash<QString, Json> objects) {
    // warmUp is a reference, so the caller has to keep it alive until this task is done.
    // warmGreenLoanAssessments does so by awaiting the task while warmUp lies in its own frame.
    auto saving = warmUp.store->updateRecord(
        record.companyId, record.fingerprint,
        [record, objects](
            const std::optional<PropertyWebsiteRecord>& latest) -> std::optional<PropertyWebsiteRecord> {
            // The caller's copy of the record is used when the store has none to hand in.
            const PropertyWebsiteRecord& base = latest ? *latest : record;
            Json payload =
                base.rawPayload && base.rawPayload->is_object() ? *base.rawPayload : Json::object();
            auto entries = payload.find("complianceEntries");
            // Without an array of entries, or when no id matches below, the lambda returns nullopt
            // and not an unchanged record.
            if (entries == payload.end() || !entries->is_array())
                return std::nullopt;
            bool changed = false;
            for (Json& raw : *entries)
                if (raw.is_object())
                    if (const auto object = objects.constFind(idOfStored(raw, base.fingerprint));
                        object != objects.cend()) {
                        // Replaces the whole greenLoan object and leaves the entry's other stored
                        // fields as they are.
                        raw["greenLoan"] = *object;
                        changed = true;
                    }
            if (!changed)
                return std::nullopt;
            return base.copyWith({.rawPayload = makeRawPayload(std::move(payload))});
        });
    co_await std::move(saving);
}

} // namespace

bool isEnergyDeclarationEntry(const ComplianceEntry& entry) {
    // The category has to match in full, while the title need only contain one of the words.
    // Energideklaration 2 passes as a title but not as a category.
    const QString category = entry.categoryId.value_or(QString()).toLower();
    const QString title = entry.title.toLower();
    return category == u"energideklaration" || category == u"energi" ||
           title.contains(u"energideklaration") || title.contains(u"energiklass");
}

GreenLoanInputs greenLoanInputsFromNotes(const std::optional<QString>& notes) {
    GreenLoanInputs inputs;
    if (!notes || notes->isEmpty())
        return inputs;
    const QString& text = *notes;
    // The value ends at a line break or an opening parenthesis, so Flerbostadshus (nybyggt) gives
    // Flerbostadshus.
    if (const auto category = labelled(text, R"(Byggnadskategori:\s*([^\n(]+))"))
        inputs.buildingCategory = category;
    if (const auto year = labelled(text, R"(Nybyggnadsår:\s*([^\n]+))")) {
        // Takes the first four digits that begin with 19 or 20: 1987, ombyggt 2015 gives 1987.
        // Without such digits the year stays unset.
        thread_local const QRegularExpression digits(QStringLiteral(R"((19|20)\d{2})"));
        if (const auto match = digits.match(*year); match.hasMatch())
            inputs.constructionYear = match.captured().toInt();
    }
    auto energyClass = labelled(text, R"(Energiklass:\s*([^\n]+))");
    // Resultat is consulted when the notes have no match for Energiklass; a match there wins
    // whatever normalizeEnergyClass makes of it.
    if (!energyClass)
        energyClass = labelled(text, R"(Resultat:\s*([^\n]+))");
    inputs.energyClass = normalizeEnergyClass(energyClass);
    inputs.primaryEnergy = firstNumber(labelled(text, R"(Primärenergital:\s*([^\n]+))"));
    inputs.referenceEnergy = firstNumber(labelled(text, R"(Nybyggnadskrav:\s*([^\n]+))"));
    inputs.atemp = firstNumber(labelled(text, R"(Atemp:\s*([^\n]+))"));
    return inputs;
}

std::optional<GreenLoanAssessment> resolveGreenLoanForEntry(const ComplianceEntry& entry) {
    if (!entry.greenLoan) {
        const GreenLoanInputs inputs = greenLoanInputsFromNotes(entry.notes);
        // A class or a primary energy figure is the least an assessment from notes needs. A year,
        // a category or an area alone gives nullopt.
        if (!inputs.energyClass && !inputs.primaryEnergy)
            return std::nullopt;
        return assessGreenLoan(inputs);
    }
    const GreenLoanAssessment stored = GreenLoanAssessment::fromJson(*entry.greenLoan);
    // The stored verdict holds while its signature matches its inputs. Otherwise it is worked out
    // again from the stored inputs. The notes are not consulted once greenLoan is set.
    if (stored.inputsSignature == stored.inputs.signature())
        return stored;
    return assessGreenLoan(stored.inputs);
}

// best() compares these numbers, so a status added later needs a place in this order; without a
// case it would rank with unknown.
int greenLoanRank(GreenLoanStatus status) {
    switch (status) {
    case GreenLoanStatus::eligible:
        return 3;
    case GreenLoanStatus::nearly:
        return 2;
    case GreenLoanStatus::notEligible:
        return 1;
    case GreenLoanStatus::unknown:
        break;
    }
    return 0;
}

std::optional<GreenLoanAssessment> greenLoanForEntries(const QList<ComplianceEntry>& entries) {
    // Energy declarations that yield no assessment are passed over, so nullopt means that none of
    // them had usable values, or that there were none.
    QList<GreenLoanAssessment> found;
    for (const ComplianceEntry& entry : entries)
        if (isEnergyDeclarationEntry(entry))
            if (auto assessment = resolveGreenLoanForEntry(entry))
                found.append(*std::move(assessment));
    return best(found);
}

GreenLoanFilterBucket greenLoanBucketOf(const QList<ComplianceEntry>& entries) {
    const auto assessment = greenLoanForEntries(entries);
    if (assessment && assessment->status == GreenLoanStatus::eligible)
        return GreenLoanFilterBucket::eligible;
    if (assessment && assessment->status == GreenLoanStatus::nearly)
        return GreenLoanFilterBucket::nearly;
    // Not eligible, unknown and no assessment at all end in the same bucket.
    return GreenLoanFilterBucket::none;
}

QStringList attachmentUrlsFromNotes(const std::optional<QString>& text) {
    QStringList urls;
    if (!text || text->isEmpty())
        return urls;
    // An address runs to the next blank or |, so url=a.pdf|2 sidor gives a.pdf. Order and repeats
    // stay as in the text.
    thread_local const QRegularExpression pattern(QStringLiteral(R"(url=([^\s|]+))"),
                                                  QRegularExpression::CaseInsensitiveOption);
    for (auto it = pattern.globalMatch(*text); it.hasNext();)
        if (const QString url = it.next().captured(1).trimmed(); !url.isEmpty())
            urls.append(url);
    return urls;
}

QString companyIdFromAttachmentUrl(const QString& url, const QString& fallback) {
    // The id needs a slash on both sides: /attachments/c7/x.pdf gives c7, while /attachments/c7
    // gives the fallback. An id of blanks does too, as it is empty after trimming.
    thread_local const QRegularExpression pattern(QStringLiteral("/attachments/([^/]+)/"),
                                                  QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(url);
    const QString company = match.hasMatch() ? match.captured(1).trimmed() : QString();
    return company.isEmpty() ? fallback : company;
}

bool needsPdfRead(const ComplianceEntry& entry) {
    if (!entry.greenLoan)
        return true;
    // The type is checked before get, which throws on a mismatch. The 2 below belongs with the
    // pdfReadVersion that warmGreenLoanAssessments writes; raising both makes entries with the
    // older mark be read again.
    const auto read = entry.greenLoan->find("pdfRead");
    const auto version = entry.greenLoan->find("pdfReadVersion");
    const bool marked = read != entry.greenLoan->end() && read->is_boolean() && read->get<bool>();
    const bool current =
        version != entry.greenLoan->end() && version->is_number_integer() && version->get<qint64>() >= 2;
    return !marked || !current;
}

Task<bool> warmGreenLoanAssessments(QList<PropertyComplianceModel> models, GreenLoanWarmUp warmUp) {
    // Returns before anything is marked as read, so the entries stay due for a later call with a
    // backend.
    if (!warmUp.analyzer || !warmUp.analyzer->hasBackend())
        co_return false;
    bool saved = false;
    for (const PropertyComplianceModel& model : models) {
        // The pointers lead into models, which the coroutine holds by value, so they stay valid
        // across the co_awaits below.
        QList<const ComplianceEntry*> candidates;
        for (const ComplianceEntry& entry : model.entries)
            if (isEnergyDeclarationEntry(entry) && needsPdfRead(entry))
                candidates.append(&entry);
        if (candidates.isEmpty())
            continue;

        // Fetched at the first entry that has no addresses in its notes and shared by the
        // property's other entries. An unset optional means that nobody has asked yet.
        std::optional<QHash<QString, QString>> transcripts;
        QHash<QString, Json> objects;
        for (const ComplianceEntry* entry : candidates) {
            QStringList urls = attachmentUrlsFromNotes(entry->notes);
            if (urls.isEmpty() && entry->effectiveCommitId()) {
                if (!transcripts) {
                    // Set before the fetch, so that a failure leaves an empty hash and the
                    // property's next entry does not ask again.
                    transcripts.emplace();
                    try {
                        // A missing repository takes the same way as a failed fetch and ends in
                        // the empty hash.
                        if (!warmUp.commits)
                            throw std::runtime_error("no journal entries");
                        auto fetching = warmUp.commits->byProperty(UniqueId(model.record.fingerprint),
                                                                   UniqueId(model.record.companyId));
                        const QList<Commit> commits = co_await std::move(fetching);
                        for (const Commit& commit : commits)
                            if (commit.transcript && !commit.transcript->trimmed().isEmpty())
                                transcripts->insert(commit.id.value(), *commit.transcript);
                    } catch (...) {
                        // No journal entries: no addresses from them.
                    }
                }
                // An id without a transcript gives an empty string and so no addresses. The entry
                // is then skipped without a mark and stays due.
                urls = attachmentUrlsFromNotes(transcripts->value(*entry->effectiveCommitId()));
            }
            if (urls.isEmpty())
                continue;
            QList<GreenLoanInputs> found;
            try {
                // The company id comes from the first address and is used for the whole list, with
                // the record's own as the fallback.
                auto analysing = warmUp.analyzer->analyzePerAttachment(
                    companyIdFromAttachmentUrl(urls.first(), model.record.companyId), urls);
                found = co_await std::move(analysing);
            } catch (...) {
                continue; // tried again at the next visit
            }
            QList<GreenLoanAssessment> assessed;
            // The same condition as for notes: without a class or a primary energy figure the
            // inputs give no verdict that could compete in best().
            for (const GreenLoanInputs& inputs : found)
                if (inputs.energyClass || inputs.primaryEnergy)
                    assessed.append(assessGreenLoan(inputs));
            // The best new verdict wins. If the files gave none, the stored object is kept, and
            // failing that an assessment of empty inputs is used. The marks are set in all three
            // cases, so files without usable values are not analysed again at each visit.
            Json object = Json::object();
            if (const auto chosen = best(assessed))
                object = chosen->toJson();
            else if (entry->greenLoan)
                object = *entry->greenLoan;
            else
                object = assessGreenLoan(GreenLoanInputs()).toJson();
            object["pdfRead"] = true;
            object["pdfReadVersion"] = 2;
            objects.insert(entry->id, std::move(object));
        }
        // The objects are gathered first, so a property is saved once however many entries were
        // read. With none read, it is not saved at all.
        if (objects.isEmpty())
            continue;
        auto saving = saveGreenLoans(warmUp, model.record, std::move(objects));
        co_await std::move(saving);
        saved = true;
    }
    co_return saved;
}

GreenLoanTip::GreenLoanTip(GreenLoanAssessment assessment, QWidget* parent)
    : QWidget(parent)
    , m_assessment(std::move(assessment)) {
    setObjectName(QStringLiteral("greenLoanTip"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    m_header = new QToolButton(this);
    m_header->setObjectName(QStringLiteral("greenLoanTipHeader"));
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_header->setAutoRaise(true);
    m_expand = new QToolButton(this);
    m_expand->setObjectName(QStringLiteral("greenLoanTipExpand"));
    m_expand->setAutoRaise(true);
    for (QToolButton* button : {m_header, m_expand})
        connect(button, &QToolButton::clicked, this, [this] { toggle(); });
    auto* row = new QHBoxLayout;
    row->addWidget(m_header, 1, Qt::AlignLeft);
    row->addWidget(m_expand);
    layout->addLayout(row);
    // Needs both buttons, as it sets their icons and the header's text.
    render();
}

// m_expanded is left alone, so an open tip stays open and shows the new values.
void GreenLoanTip::setAssessment(GreenLoanAssessment assessment) {
    m_assessment = std::move(assessment);
    render();
}

void GreenLoanTip::toggle() {
    m_expanded = !m_expanded;
    render();
}

// Brings the whole tip in line with m_assessment and m_expanded and can be called any number of
// times. The two buttons are restyled in place, while the details are built anew.
void GreenLoanTip::render() {
    // There are two looks: green for eligible, amber for any other status.
    const bool eligible = m_assessment.status == GreenLoanStatus::eligible;
    const QColor dark =
        eligible ? QColor(0x38, 0x8E, 0x3C) : QColor(0xFF, 0x8F, 0x00); // green 700, amber 800
    const QColor light = eligible ? QColor(0xE8, 0xF5, 0xE9) : QColor(0xFF, 0xF8, 0xE1);
    // A subclass of QWidget does not paint a style sheet background without this attribute. The
    // selector names the object, so the border does not spread to the child widgets.
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(
        QStringLiteral("#greenLoanTip { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(light.name(), dark.lighter(140).name()));
    m_header->setIcon(materialIcon(QStringLiteral("eco"), dark));
    m_header->setText(eligible ? QStringLiteral("Grönt lån: kandidat") : QStringLiteral("Grönt lån: nära"));
    m_header->setStyleSheet(
        QStringLiteral("QToolButton { color: %1; font-weight: bold; border: none; }").arg(dark.name()));
    m_expand->setIcon(
        materialIcon(m_expanded ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), dark));

    // Deleting at once works inside a click, because the sender is m_header or m_expand and
    // neither is a child of m_details. The pointer is cleared since the folded tip returns without
    // making new details, and the next call would delete it a second time.
    delete m_details;
    m_details = nullptr;
    if (!m_expanded)
        return;
    m_details = new QWidget(this);
    m_details->setObjectName(QStringLiteral("greenLoanTipDetails"));
    auto* layout = new QVBoxLayout(m_details);
    layout->setContentsMargins(0, 0, 0, 0);
    const auto addLabel = [&](const QString& text, const QString& style) {
        auto* label = plainLabel(text, m_details);
        // Shows the text as it stands, so a character such as < in a value is not taken for
        // markup.
        label->setTextFormat(Qt::PlainText);
        label->setWordWrap(true);
        label->setStyleSheet(style);
        layout->addWidget(label);
    };
    const QString color = QStringLiteral("color: %1;").arg(dark.name());
    addLabel(m_assessment.message(), color);
    if (const QStringList lines = m_assessment.valueLines(); !lines.isEmpty()) {
        addLabel(QStringLiteral("Inlästa värden"), color + QStringLiteral(" font-weight: bold;"));
        for (const QString& line : lines)
            addLabel(QStringLiteral("• ") + line, color + QStringLiteral(" font-size: small;"));
    }
    addLabel(QStringLiteral("Detta är en indikation utifrån energideklarationen – banken fattar beslutet."),
             QStringLiteral("color: grey; font-style: italic; font-size: small;"));
    // The local variable layout hides the member function, so this-> is needed to reach the tip's
    // outer layout.
    static_cast<QVBoxLayout*>(this->layout())->addWidget(m_details);
}

} // namespace vemlok
