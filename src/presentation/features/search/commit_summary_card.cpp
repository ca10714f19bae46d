/*
 * Builds a clickable card for one journal entry from the text rules: date lines, performer, title,
 * a preview of up to two lines and tag pills. All but the performer is fixed at construction. The
 * performer line follows the user lookup, because a name may only be known once the users have
 * loaded. The optional parts are left out of the layout when their rule yields nothing.
 */
#include "presentation/features/search/commit_summary_card.h"

#include "core/providers/widget_ref.h"
#include "domain/entities/commit.h"
#include "presentation/features/search/commit_text_rules.h"
#include "presentation/features/search/search_views.h"
#include "presentation/features/workorders/workorders_providers.h"
#include "presentation/theming/app_theme.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/breakable_text.h"
#include "presentation/widgets/text_label.h"
#include "shared/services/auth/user_records.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>

namespace vemlok {
namespace {

constexpr int pillGap = 6;
constexpr int pillTextWidth = 240;

// Pills that wrap onto further lines, 6 px apart both ways.
class TagPills final : public QWidget {
public:
    // The pills are placed by hand rather than by a layout, so this widget must report its own
    // height for a given width.
    TagPills(const QStringList& tags, const QColor& color) {
        for (const QString& tag : tags) {
            auto* pill = plainLabel({}, this);
            pill->setFont(textStyleFont(TextStyle::labelMedium));
            setElidedText(pill, QStringLiteral("#") + tag, pillTextWidth);
            // An alpha of 28 out of 255 gives a tint of about 11 percent behind text in the full
            // colour.
            pill->setStyleSheet(
                QStringLiteral("background: rgba(%1, %2, %3, 28); color: %4; border-radius: 10px; "
                               "padding: 2px 10px;")
                    .arg(color.red())
                    .arg(color.green())
                    .arg(color.blue())
                    .arg(color.name()));
            pill->setObjectName(QStringLiteral("commitTag"));
            m_pills.append(pill);
        }
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    // The 200 is only a nominal width; the height needed at the real width comes from
    // heightForWidth.
    QSize sizeHint() const override { return {200, arrange(200, false)}; }

protected:
    // This is the one place where the pills get their geometry; the size queries only measure.
    void resizeEvent(QResizeEvent*) override { arrange(width(), true); }

private:
    // Fills rows from left to right and returns the total height, moving the pills only when place
    // is true. Measuring and placing share the code so that they cannot disagree. At width 200,
    // pills 90, 80 and 70 wide and 20 high go to x 0 and 96, then to a second row at y 26, for a
    // height of 46. Without pills the height is 0.
    int arrange(int width, bool place) const {
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QLabel* pill : m_pills) {
            const QSize size = pill->sizeHint();
            // The test for x above 0 keeps a pill wider than the whole row on the current row when
            // it comes first, instead of leaving an empty row above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += rowHeight + pillGap;
                rowHeight = 0;
            }
            if (place)
                pill->setGeometry(QRect(QPoint(x, y), size));
            x += size.width() + pillGap;
            rowHeight = std::max(rowHeight, size.height());
        }
        return y + rowHeight;
    }

    QList<QLabel*> m_pills;
};

} // namespace

CommitSummaryCard::CommitSummaryCard(ProviderContainer& container, const Commit& commit,
                                     std::function<void()> onTap, QWidget* parent)
    : QFrame(parent)
    , m_onTap(std::move(onTap))
    , m_ref(std::make_unique<WidgetRef>(container, this)) {
    setObjectName(QStringLiteral("commitSummaryCard"));
    setCursor(Qt::PointingHandCursor);
    const ColorScheme scheme = container.read(appThemeProvider).light.scheme;
    // QLabel is itself a QFrame, so the rule names this object; a plain QFrame rule would also
    // draw the border round the labels inside.
    setStyleSheet(
        QStringLiteral("QFrame#commitSummaryCard { background: %1; border: 1px solid %2; border-radius: "
                       "12px; } QLabel { background: transparent; }")
            .arg(scheme.surface.name(), scheme.outlineVariant.name()));

    auto* details = new QVBoxLayout;
    details->setSpacing(2);
    if (const auto context = commitDateContextLabel(commit)) {
        auto* label = makeTextLabel(*context, TextStyle::labelMedium);
        label->setStyleSheet(QStringLiteral("color: %1;").arg(scheme.primary.name()));
        details->addWidget(label);
    }
    details->addWidget(makeTextLabel(commitDay(commit), TextStyle::bodySmall));
    // Icon and text share one widget so that the listener below can hide them together.
    auto* performer = new QWidget;
    auto* performerRow = new QHBoxLayout(performer);
    performerRow->setContentsMargins(0, 0, 0, 0);
    performerRow->setSpacing(4);
    auto* performerText = makeTextLabel(QString(), TextStyle::bodySmall);
    performerText->setObjectName(QStringLiteral("commitPerformer"));
    performerRow->addWidget(search::makeIconLabel(QStringLiteral("person"), scheme.onSurfaceVariant, 14));
    performerRow->addWidget(performerText, 1);
    details->addWidget(performer);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    header->addWidget(search::makeIconLabel(QStringLiteral("event_note"), scheme.primary, 22), 0,
                      Qt::AlignTop);
    header->addLayout(details, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);
    layout->addLayout(header);
    QFont bold = textStyleFont(TextStyle::titleSmall);
    bold.setBold(true);
    auto* title = makeTextLabel(breakableText(shownText(commitTitle(commit))), TextStyle::titleSmall);
    title->setObjectName(QStringLiteral("commitTitle"));
    title->setFont(bold);
    layout->addWidget(title);
    if (const auto preview = commitPreviewText(commit)) {
        auto* text = new search::ElidedText(*preview, textStyleFont(TextStyle::bodyMedium), 2);
        text->setObjectName(QStringLiteral("commitPreview"));
        layout->addWidget(text);
    }
    if (const QStringList tags = visibleCommitTags(commit.tags.value_or(QStringList())); !tags.isEmpty())
        layout->addWidget(new TagPills(tags, scheme.primary));

    // Runs once at once, which fills the label created empty above, and again when the users
    // change. Until they have loaded an empty table is used, so the line shows the name from the
    // transcript or else the raw user id. The entry is captured by value because the constructor's
    // reference may not last as long as the card.
    m_ref->listen(
        assignableUserLookupProvider,
        [commit, performer, performerText](const AsyncValue<QHash<QString, AuthUserRecord>>& users) {
            const auto label = commitPerformedByLabel(
                commit, users.hasValue() ? users.value() : QHash<QString, AuthUserRecord>());
            performerText->setText(breakableText(QStringLiteral("Utförd av: ") + label.value_or(QString())));
            performer->setVisible(label.has_value());
        },
        {.fireImmediately = true});
}

// Defined here because the unique_ptr needs the complete WidgetRef type to destroy it, and the
// header only declares it.
CommitSummaryCard::~CommitSummaryCard() = default;

// Acts on release and only while the pointer is still over the card, so dragging off before
// letting go cancels the tap. Other buttons, and cards without a tap action, go to the base class.
void CommitSummaryCard::mouseReleaseEvent(QMouseEvent* event) {
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        m_onTap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

} // namespace vemlok
