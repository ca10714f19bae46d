/*
 * Asks the user to confirm an imported branding and returns the answer. confirmBrandingImport
 * opens the dialog through showAppDialog, whose builder creates it with the route it belongs to,
 * and then waits. Each button pops that route with false or true, and this value travels back as
 * the result. Nothing is stored here; acting on the answer is up to the caller.
 */
#include "presentation/features/branding/branding_preview_dialog.h"

#include "core/async/task.h"
#include "presentation/features/branding/color_tile.h"
#include "presentation/theming/text_styles.h"
#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/text_label.h"
#include "presentation/widgets/wrap_row.h"
#include "shared/services/branding/branding_source_config.h"

#include <QLabel>
#include <QPushButton>

namespace vemlok {
namespace {

class BrandingPreviewDialog final : public DialogFrame {
public:
    BrandingPreviewDialog(const BrandingSourceConfig& found, const OverlayRoute<bool>& route)
        : DialogFrame(QStringLiteral("Spara branding för ") + found.companyName + u'?') {
        setObjectName(QStringLiteral("brandingPreviewDialog"));
        setFixedWidth(440);
        addMessage(QStringLiteral("Färgerna blir tema för hela företaget."));
        auto* tiles = new WrapRow(8);
        tiles->setObjectName(QStringLiteral("brandingPreviewColors"));
        for (const QString& hex : found.paletteHex) {
            // first() needs a list with something in it, which holds inside the loop; an empty
            // palette gives no tiles.
            auto* tile = new ColorTile(QColor::fromString(hex), hex == found.paletteHex.first(), tiles);
            tile->setToolTip(hex);
            // The tiles are only for looking at, so the Tab key passes them by.
            tile->setFocusPolicy(Qt::NoFocus);
            tiles->add(tile);
        }
        addContent(tiles);
        // A missing address and an empty one get the same text. The address is shown as words; no
        // picture is loaded.
        QLabel* logo = makeTextLabel(found.logoUrl && !found.logoUrl->isEmpty()
                                         ? QStringLiteral("Logotyp: ") + *found.logoUrl
                                         : QStringLiteral("Ingen logotyp hittades."),
                                     TextStyle::bodyMedium);
        logo->setObjectName(QStringLiteral("brandingPreviewLogo"));
        logo->setWordWrap(true);
        addContent(logo);
        QPushButton* cancel = addAction(QStringLiteral("Avbryt"));
        cancel->setObjectName(QStringLiteral("brandingPreviewCancel"));
        // The route is copied into the handler, because the constructor's reference may be gone by
        // the time of the click.
        connect(cancel, &QPushButton::clicked, this, [route] { route.pop(false); });
        QPushButton* save = addAction(QStringLiteral("Spara"), ButtonKind::filled);
        save->setObjectName(QStringLiteral("brandingPreviewSave"));
        connect(save, &QPushButton::clicked, this, [route] { route.pop(true); });
    }
};

} // namespace

Task<bool> confirmBrandingImport(const QWidget* context, BrandingSourceConfig found) {
    // The builder carries its own copy of the record, so it does not rely on when it is run.
    auto asking = showAppDialog<bool>(context, {.builder = [found](const OverlayRoute<bool>& route) {
                                          return new BrandingPreviewDialog(found, route);
                                      }});
    const std::optional<bool> answer = co_await std::move(asking);
    // Closing the dialog without pressing a button gives no value, which counts as a no.
    co_return answer.value_or(false);
}

} // namespace vemlok
