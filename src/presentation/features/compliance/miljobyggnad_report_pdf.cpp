#include "presentation/features/compliance/miljobyggnad_report_pdf.h"

#include "core/async/background.h"
#include "presentation/features/compliance/compliance_screen_rules.h"
#include "presentation/features/compliance/report_layout.h"

namespace vemlok {
namespace {

using namespace report;

const QColor green(0x2E, 0x7D, 0x32);
const QColor orange(0xE0, 0x86, 0x00);
const QColor red(0xC6, 0x28, 0x28);
const QColor boxFill(0xF7, 0xF7, 0xF7);
const QMarginsF margins(32, 32, 32, 36);
constexpr int rowsPerTable = 20;

QString statusText(const MiljobyggnadReportItem& item) {
    if (item.done)
        return QStringLiteral("Uppfylld");
    return item.present ? QStringLiteral("Påbörjad") : QStringLiteral("Saknas");
}

QColor statusColor(const MiljobyggnadReportItem& item) {
    if (item.done)
        return green;
    return item.present ? orange : red;
}

QString dateLabel(const std::optional<Timestamp>& time) {
    return time ? complianceDate(*time) : QStringLiteral("–");
}

QString companyWideTitle(const MiljobyggnadReportItem& item) {
    return item.companyWide ? item.title + QStringLiteral(" (gäller samtliga fastigheter)") : item.title;
}

class ReportBody {
public:
    ReportBody(const Document& doc, const MiljobyggnadReportData& data)
        : m_doc(doc)
        , m_data(data)
        , m_width(doc.pageSize().width() - margins.left() - margins.right()) {}

    std::vector<Block> build() {
        title();
        add({Document::space(18), statRow(), Document::space(22)});
        QList<MiljobyggnadReportItem> obligatory;
        QList<MiljobyggnadReportItem> optional;
        QList<MiljobyggnadReportItem> evidenced;
        for (const MiljobyggnadReportItem& item : m_data.items) {
            (item.obligatory ? obligatory : optional).append(item);
            if (item.evidence)
                evidenced.append(item);
        }
        criteria(QStringLiteral("Obligatoriska kontroller"),
                 QStringLiteral("Samtliga obligatoriska kriterier i Miljöbyggnad iDrift och deras status."),
                 obligatory, false);
        add({Document::space(22)});
        criteria(QStringLiteral("Poänggivande kriterier"),
                 QStringLiteral("Kriterier som dokumenterats för fastigheten och de poäng de ger."), optional,
                 true);
        add({Document::space(22)});
        evidence(evidenced);
        return std::move(m_body);
    }

private:
    void add(std::vector<Row> rows) { m_body.push_back({std::nullopt, std::move(rows)}); }

    Row text(const QString& text, const TextStyle& style, double width = 0) const {
        return m_doc.text(text, style, width > 0 ? width : m_width);
    }

    void title() {
        std::vector<Row> rows{text(QStringLiteral("Miljöbyggnad iDrift"), {26, true, green}),
                              text(m_data.propertyName, {15, true, textColor})};
        if (!m_data.address.isEmpty())
            rows.push_back(text(m_data.address, {10, false, mutedColor}));
        rows.push_back(Document::space(6));
        rows.push_back(Document::rule(2, green, m_width));
        add(std::move(rows));
    }

    Row statCard(double width, const QString& label, const QString& value, const QString& caption,
                 const QColor& color) const {
        const double inner = width - 24;
        return Document::box({text(label, {9, false, mutedColor}, inner), Document::space(4),
                              text(value, {24, true, color}, inner), Document::space(2),
                              text(caption, {8.5, false, mutedColor}, inner)},
                             width, 12, lineColor, Qt::white, 8);
    }

    Row statRow() const {
        constexpr double gap = 12;
        const double cardWidth = (m_width - 2 * gap) / 3;
        const int documented = int(std::count_if(m_data.items.begin(), m_data.items.end(),
                                                 [](const auto& item) { return item.done; }));
        const std::vector<Row> cards = {
            statCard(cardWidth, QStringLiteral("Poäng"), QString::number(m_data.points) + QStringLiteral("p"),
                     QStringLiteral("Summerade kriteriepoäng"), green),
            statCard(cardWidth, QStringLiteral("Obligatoriska"),
                     QStringLiteral("%1/%2").arg(m_data.obligatoryDone).arg(m_data.obligatoryTotal),
                     QString::number(m_data.obligatoryTotal - m_data.obligatoryDone) +
                         QStringLiteral(" kvar att uppfylla"),
                     m_data.obligatoryDone < m_data.obligatoryTotal ? orange : green),
            statCard(cardWidth, QStringLiteral("Dokumenterade"), QString::number(documented),
                     QString::number(m_data.items.size()) + QStringLiteral(" kriterier i underlaget"),
                     textColor)};
        double height = 0;
        for (const Row& card : cards)
            height = std::max(height, card.height);
        return {height, [cards, cardWidth](QPainter& p, QPointF at) {
                    for (const Row& card : cards) {
                        card.paint(p, at);
                        at.rx() += cardWidth + gap;
                    }
                }};
    }

    void heading(const QString& title, const QString& description) {
        add({text(title, {13, true, textColor}), text(description, {9, false, mutedColor}),
             Document::space(8)});
    }

    void criteria(const QString& title, const QString& description,
                  const QList<MiljobyggnadReportItem>& items, bool showPoints) {
        heading(title, description);
        if (items.isEmpty()) {
            add({text(QStringLiteral("Inga kriterier registrerade."), {10, false, mutedColor})});
            return;
        }
        std::vector<Column> columns = {{showPoints ? 3.6 : 3.8, QStringLiteral("Kriterium")},
                                       {showPoints ? 1.8 : 1.9, QStringLiteral("ID")}};
        if (showPoints)
            columns.push_back({0.8, QStringLiteral("Poäng")});
        columns.insert(columns.end(), {{1.2, QStringLiteral("Status")},
                                       {1.2, QStringLiteral("Utfört")},
                                       {1.2, QStringLiteral("Nästa")}});
        std::vector<std::vector<Cell>> rows;
        for (const MiljobyggnadReportItem& item : items) {
            std::vector<Cell> row = {{companyWideTitle(item)}, {item.criterionId}};
            if (showPoints)
                row.push_back({QString::number(item.points)});
            row.push_back({statusText(item), TextStyle{8.5, true, statusColor(item)}});
            row.push_back({dateLabel(item.lastPerformed)});
            row.push_back({dateLabel(item.nextDue)});
            rows.push_back(std::move(row));
        }
        const std::vector<Block> tables = m_doc.chunkedTable(columns, rows, rowsPerTable, m_width,
                                                             {.fontSize = 8.5, .padding = 4, .grid = true});
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (i > 0)
                add({Document::space(6)});
            m_body.push_back(tables[i]);
        }
    }

    Row statusBadge(const MiljobyggnadReportItem& item) const {
        const TextStyle style{7.5, true, statusColor(item)};
        const QString word = statusText(item).toUpper();
        const QSizeF size(m_doc.textWidth(word, style) + 12, m_doc.lineHeight(style) + 4);
        return {size.height(), [&doc = m_doc, word, style, size](QPainter& p, QPointF at) {
                    p.save();
                    p.setPen(QPen(style.color, 0.8));
                    p.setBrush(Qt::NoBrush);
                    p.drawRoundedRect(QRectF(at, size), size.height() / 2, size.height() / 2);
                    p.restore();
                    doc.paintText(p, QRectF(at + QPointF(6, 2), size), word, style);
                }};
    }

    void evidence(const QList<MiljobyggnadReportItem>& items) {
        if (items.isEmpty()) {
            heading(QStringLiteral("Bevis och dokumentation"),
                    QStringLiteral("Underlag som styrker utförda kontroller."));
            add({text(QStringLiteral("Inga bevis kopplade ännu."), {10, false, mutedColor})});
            return;
        }
        heading(QStringLiteral("Bevis och dokumentation"),
                QStringLiteral(
                    "Varje kontroll nedan visar sin status och sina bilagor. Bilagorna är märkta med "
                    "kontrollens ID så det framgår vad de styrker. Endast kontroller märkta UPPFYLLD är "
                    "godkända."));
        for (const MiljobyggnadReportItem& item : items)
            evidenceItem(item);
    }

    void evidenceItem(const MiljobyggnadReportItem& item) {
        const MiljobyggnadEvidence& evidence = *item.evidence;
        const double inner = m_width - 24;
        const Row badge = statusBadge(item);
        const QString owner = item.criterionId + QStringLiteral(" – ") + item.title;
        const TextStyle headStyle{10.5, true, textColor};
        const double badgeWidth = m_doc.textWidth(statusText(item).toUpper(), {7.5, true, textColor}) + 24;
        const Row headText = text(owner, headStyle, inner - badgeWidth);
        const Row head{std::max(headText.height, badge.height),
                       [headText, badge, inner, badgeWidth](QPainter& p, QPointF at) {
                           headText.paint(p, at);
                           badge.paint(p, at + QPointF(inner - badgeWidth + 12, 0));
                       }};
        std::vector<Row> rows{head};
        QStringList facts;
        if (evidence.date)
            facts.append(QStringLiteral("Datum: ") + complianceDate(*evidence.date));
        if (const QString by = evidence.performedBy.value_or(QString()).trimmed(); !by.isEmpty())
            facts.append(QStringLiteral("Utförd av: ") + by);
        if (!facts.isEmpty())
            rows.push_back(text(facts.join(QStringLiteral("  •  ")), {9, false, mutedColor}, inner));
        if (const QString summary = evidence.summary.value_or(QString()).trimmed(); !summary.isEmpty())
            rows.push_back(text(summary, {9.5, false, textColor}, inner));
        rows.push_back(Document::space(4));
        if (evidence.attachments.isEmpty())
            rows.push_back(text(QStringLiteral("Bilagor: inga – kontrollen saknar bifogat underlag"),
                                {9, true, red}, inner));
        else
            rows.push_back(text(QStringLiteral("Bilagor (%1):").arg(evidence.attachments.size()),
                                {9, true, textColor}, inner));
        add({Document::space(12), Document::box(rows, m_width, 12, lineColor, boxFill, 6),
             Document::space(4)});
        for (qsizetype i = 0; i < evidence.attachments.size(); ++i)
            attachment(evidence.attachments[i], item.criterionId, owner, int(i) + 1);
    }

    void attachment(const MiljobyggnadAttachment& attachment, const QString& criterionId,
                    const QString& owner, int number) {
        const QString tag =
            QStringLiteral("Bilaga ") + criterionId + QLatin1Char('.') + QString::number(number);
        add({Document::space(6), text(tag + QStringLiteral(" – ") + attachment.label, {9.5, true, green}),
             text(QStringLiteral("Tillhör: ") + owner, {8, false, mutedColor})});
        const TextStyle caption{7.5, false, mutedColor};
        if (attachment.images.isEmpty()) {
            add({text(attachment.note.value_or(QStringLiteral("Filen kunde inte bifogas i underlaget.")),
                      {8, false, mutedColor}, m_width - 12)
                     .indented(12)});
            return;
        }
        const qsizetype count = attachment.images.size();
        for (qsizetype i = 0; i < count; ++i) {
            const QString label =
                count == 1 ? tag + QStringLiteral(" – ") + owner
                           : tag + QStringLiteral(" · sida %1 av %2 – ").arg(i + 1).arg(count) + owner;
            add({Document::space(4), m_doc.image(attachment.images[i], m_width, 420), Document::space(2),
                 text(label, caption, m_width - 12).indented(12)});
        }
    }

    const Document& m_doc;
    const MiljobyggnadReportData& m_data;
    double m_width;
    std::vector<Block> m_body;
};

} // namespace

QByteArray miljobyggnadReportPdfBytes(const MiljobyggnadReportData& data) {
    const QString title = QStringLiteral("Miljöbyggnad iDrift – ") + data.propertyName;
    Document doc(title);
    const std::vector<Block> body = ReportBody(doc, data).build();
    doc.paintFlow(body, margins, title);
    return doc.finish();
}

Task<QByteArray> buildMiljobyggnadReportPdf(MiljobyggnadReportData data) {
    return runInBackground([data = std::move(data)] { return miljobyggnadReportPdfBytes(data); });
}

} // namespace vemlok
