/*
 * Shows the bottom sheets for creating a property, creating an apartment and editing a property,
 * and saves what the user enters. A start function opens a sheet and waits for its route to
 * deliver the saved record, or nothing when the sheet is dismissed. Inside, the save button runs
 * the sheet's submit(), which checks the fields, marks the sheet as saving, builds a record or an
 * edit, and hands it to RecordSheet::saveAndClose. That function saves through the inventory
 * store, invalidates the inventory provider and pops the route. An edit can instead come back as a
 * conflict, which the edit sheet settles with the user before it tries again.
 */
#include "presentation/features/search/manual_property_sheets.h"

#include "core/async/bound_task.h"
#include "core/async/task.h"
#include "core/log/log.h"
#include "core/providers/provider_container.h"
#include "presentation/features/admin/admin_dialogs.h"
#include "presentation/features/search/manual_property_records.h"
#include "presentation/features/search/sheet_parts.h"
#include "presentation/providers/property_inventory_provider.h"
#include "presentation/providers/provider_scope.h"
#include "presentation/providers/rbac_provider.h"
#include "presentation/theming/material_icons.h"
#include "presentation/theming/text_styles.h"
#include "presentation/utils/failure_text.h"
#include "presentation/utils/property_share_utils.h"
#include "presentation/utils/shown_text.h"
#include "presentation/widgets/global_overlay.h"
#include "presentation/widgets/material_controls.h"
#include "presentation/widgets/outliving_work.h"
#include "presentation/widgets/snack_bar.h"
#include "presentation/widgets/text_field.h"
#include "presentation/widgets/text_label.h"
#include "shared/rbac/rbac.h"
#include "shared/services/property/property_inventory_store.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <stdexcept>

namespace vemlok {
namespace {

using Records = QList<PropertyWebsiteRecord>;

// Shown instead of the success message when a new record was saved but its backendFailed flag is
// set.
const QString propertyLocalOnly =
    QStringLiteral("Fastigheten sparades bara på den här datorn – servern kunde inte nås.");
const QString apartmentLocalOnly =
    QStringLiteral("Lägenheten sparades bara på den här datorn – servern kunde inte nås.");

// How one sheet's save reads in the log and in its failure message.
struct SaveTexts {
    QString logTag; // empty: the save is not logged
    // The failure text is appended directly, so the lead brings its own ending, such as ": ".
    QString failureLead;
};

// Puts the user's edit onto the latest copy of the record. An edit the backend did not take is not
// kept on this computer either: it fails, and the sheet keeps what the user typed.
Task<SavedPropertyRecord> savePropertyEdit(std::shared_ptr<PropertyInventoryStore> store, PropertyEdit edit) {
    // The merge is passed to the store as a function, so it works on the copy that the store
    // supplies at that time, not on the one the form was opened with. The edit is captured by
    // value because the function may run after this call has suspended.
    auto saving =
        store->updateRecord(edit.shown.companyId, edit.shown.fingerprint,
                            [edit](const std::optional<PropertyWebsiteRecord>& latest) {
                                // Without a latest copy the record as shown stands in for it. Held
                                // and shown values are then equal, so no conflict can arise and
                                // the typed changes go onto what the user saw.
                                const PropertyWebsiteRecord base = latest.value_or(edit.shown);
                                // The check uses the very copy that the edit would be applied to.
                                // Throwing here means that no edited record is handed back to the
                                // store.
                                if (auto conflicts = propertyEditConflicts(edit, base); !conflicts.isEmpty())
                                    throw PropertyEditConflict(std::move(conflicts), base);
                                return std::optional(applyPropertyEdit(edit, base));
                            });
    const std::optional<SavedPropertyRecord> saved = co_await std::move(saving);
    // Creating a record treats this flag as a successful local save; for an edit it is turned into
    // a failure, whose text ends up after the sheet's failure lead.
    if (saved->backendFailed)
        throw std::runtime_error("servern tog inte emot ändringarna.");
    co_return *saved;
}

// Takes the largest height a sheet may have; the content scrolls inside it.
class FormSheet : public QWidget {
public:
    QSize sizeHint() const override { return {640, 4000}; }
};

// A sheet that saves one record with its save button and closes with the outcome.
class RecordSheet : public FormSheet {
protected:
    // Takes the button from the subclass, which also has to place it in its own layout through
    // saveButton().
    RecordSheet(ProviderContainer& container, OverlayRoute<SavedPropertyRecord> route, QPushButton* save)
        : m_container(container)
        , m_route(std::move(route))
        , m_save(save) {
        connect(m_save, &QPushButton::clicked, this, [this] {
            // A click during a running save is dropped. This works as long as submit() calls
            // setSaving(true) before it first waits for anything.
            if (!m_saving)
                submit().detach();
        });
    }

    // Runs once per accepted click. The task is detached, so no caller receives its result or its
    // failure; an implementation has to show problems in the sheet itself and call
    // setSaving(false) on each path that leaves the sheet open for another try.
    virtual BoundTask<void> submit() = 0;

    QPushButton* saveButton() const { return m_save; }
    // Changes the flag and the look of the sheet together, so the click guard and what the user
    // sees do not drift apart.
    void setSaving(bool saving) {
        m_saving = saving;
        setSheetBusy(this, m_save, saving);
    }

    // Saves the record into its company's inventory as it is, refreshes the inventory and closes the
    // sheet with the outcome. On a failure the sheet, when still shown, stays open and shows the
    // failure after the lead text.
    BoundTask<void> saveAndClose(PropertyWebsiteRecord record, SaveTexts texts) {
        // The record is copied into the function because the save can outlast this sheet. An
        // outcome with backendFailed set is still an outcome here and closes the sheet.
        auto saving =
            saveAndClose(record, texts, [record](const std::shared_ptr<PropertyInventoryStore>& store) {
                return store->saveRecordReportingBackend(record.companyId, record);
            });
        co_await std::move(saving);
    }

    // The same with the save that `save` makes of the record. The save runs to its end when the
    // sheet is dismissed meanwhile; its failure is then told by the window.
    using Save = std::function<Task<SavedPropertyRecord>(const std::shared_ptr<PropertyInventoryStore>&)>;
    BoundTask<void> saveAndClose(PropertyWebsiteRecord record, SaveTexts texts, Save save) {
        // The functions below may run after the sheet is gone, so they capture the container and
        // copies of the texts, never the sheet itself.
        ProviderContainer& container = m_container;
        // The edit sheet passes an empty tag, which silences these lines for its saves.
        const auto log = [logTag = texts.logTag](const QString& line) {
            if (!logTag.isEmpty())
                logDebug(QStringLiteral("[%1] ").arg(logTag) + line);
        };
        try {
            log(QStringLiteral("Attempting save for %1 (%2)").arg(record.fingerprint, record.companyId));
            // Invalidating is chained to the save rather than written after the co_await, so the
            // inventory is refreshed even when the user dismissed the sheet before the save ended.
            auto saving = outlivingWork<SavedPropertyRecord>(
                this,
                followedBy<SavedPropertyRecord>(
                    save(container.read(propertyInventoryStoreProvider)),
                    [records = &container] { records->invalidate(propertyInventoryProvider); }),
                [lead = texts.failureLead](const std::exception_ptr& failure) {
                    // Builds the same message as the handler below, for a failure that comes when
                    // the sheet can no longer show it.
                    return lead + failureText(failure);
                });
            const SavedPropertyRecord saved = co_await std::move(saving);
            log(QStringLiteral("Save complete for ") + record.fingerprint);
            // Closes the sheet and hands the outcome to the start function that waits for the
            // route. The saving flag stays set, so no further click is accepted on the way out.
            m_route.pop(saved);
        } catch (const PropertyEditConflict&) {
            // The sheet asks the user which values to keep.
            throw;
        } catch (const std::exception& error) {
            // Edit conflicts have left through the clause above, which must stay ahead of this one
            // so that they reach submit() instead of ending as a message.
            log(QStringLiteral("Save failed: ") + QString::fromUtf8(error.what()));
            // Unlocks the sheet before the message appears; the fields are not touched, so the
            // user can try again with the same input.
            setSaving(false);
            showSnackBar(this, texts.failureLead + failureText(error));
        }
    }

    // Open to subclasses because the property sheet reads the store itself to look up a typed ID
    // before saving.
    ProviderContainer& m_container;

private:
    // Being private, it leaves saveAndClose as the one place in these sheets that closes them with
    // a saved record.
    OverlayRoute<SavedPropertyRecord> m_route;
    QPushButton* m_save;
    // Set from the start of a save until it fails or meets a conflict; a successful save leaves it
    // set.
    bool m_saving = false;
};

// The result is filled by position and its members are all strings, so a swapped argument would
// compile and put text into the wrong address part. The text is returned as typed; trimming is
// left to the record functions.
AddressFields addressOf(TextField* street, TextField* postalCode, TextField* city, TextField* region,
                        TextField* country) {
    return {street->text(), postalCode->text(), city->text(), region->text(), country->text()};
}

// Creates a property in one fixed company. Only the name is required; a typed ID is first looked
// up in the company's inventory.
class ManualPropertySheet final : public RecordSheet {
public:
    ManualPropertySheet(ProviderContainer& container, QString companyId,
                        OverlayRoute<SavedPropertyRecord> route)
        : RecordSheet(container, std::move(route),
                      makeSheetButton(QStringLiteral("Spara fastighet"), QStringLiteral("save"),
                                      QStringLiteral("manualPropertySave")))
        , m_companyId(std::move(companyId))
        , m_name(makeFormField(QStringLiteral("Fastighetsnamn *"), QStringLiteral("manualPropertyName")))
        , m_street(makeFormField(QStringLiteral("Adress"), QStringLiteral("manualPropertyStreet")))
        , m_postalCode(
              makeFormField(QStringLiteral("Postnummer"), QStringLiteral("manualPropertyPostalCode")))
        , m_city(makeFormField(QStringLiteral("Stad"), QStringLiteral("manualPropertyCity")))
        , m_region(makeFormField(QStringLiteral("Region/län"), QStringLiteral("manualPropertyRegion")))
        , m_country(makeFormField(QStringLiteral("Land"), QStringLiteral("manualPropertyCountry")))
        , m_source(makeFormField(QStringLiteral("Källa / URL"), QStringLiteral("manualPropertySource")))
        , m_id(makeFormField(QStringLiteral("ID (fingerprint)"), QStringLiteral("manualPropertyId")))
        , m_notes(makeNotesField(QStringLiteral("manualPropertyNotes"))) {
        setObjectName(QStringLiteral("manualPropertySheet"));
        QVBoxLayout* column = makeSheetColumn(this);
        column->addWidget(makeSheetTitle(QStringLiteral("Skapa fastighet manuellt")));
        column->addWidget(makeSheetSubtitle(QStringLiteral("Komplettera beståndet utan import.")));
        column->addWidget(makeSheetSubtitle(QStringLiteral("Organisation")));
        // The company is a plain label, not a field: it was settled before the sheet opened and
        // cannot be changed here.
        auto* company = plainLabel(m_companyId);
        company->setObjectName(QStringLiteral("manualPropertyCompany"));
        company->setProperty("outlinedBox", true);
        company->setStyleSheet(
            QStringLiteral("border: 1px solid #c4c7c5; border-radius: 8px; padding: 12px;"));
        column->addWidget(company);
        column->addWidget(m_name);
        column->addWidget(m_street);
        column->addLayout(sideBySide(m_postalCode, m_city));
        column->addLayout(sideBySide(m_region, m_country));
        // The promised address is generated by buildManualPropertyRecord when the trimmed field is
        // empty.
        column->addWidget(
            withHelperText(m_source, QStringLiteral("Tomt fält genererar en manual://-adress")));
        column->addWidget(withHelperText(m_id, QStringLiteral("Lämna tomt för automatisk generering")));
        column->addWidget(m_notes);
        column->addWidget(saveButton(), 0, Qt::AlignRight);
        // The sheet asks for far more height than its fields need; the stretch takes up the rest,
        // so the fields stay together at the top.
        column->addStretch();
    }

private:
    BoundTask<void> submit() override {
        // Uses the same trimming as the record builder, so a name of spaces is refused instead of
        // being saved as an empty one.
        const bool named = !m_name->text().trimmed().isEmpty();
        m_name->setErrorText(named ? QString() : QStringLiteral("Ange ett namn"));
        // An ID error from an earlier attempt is cleared here, since the ID is judged again only
        // further down.
        m_id->setErrorText({});
        if (!named) {
            revealFirstError(this);
            co_return;
        }
        // Set before the ID lookup, not just before the save, because the lookup already waits for
        // the store and a second click could slip in.
        setSaving(true);
        const QString companyId = m_companyId;
        // A blank ID gets a generated one that contains the current time, so the lookup is made
        // for typed IDs only.
        const bool typedId = !m_id->text().trimmed().isEmpty();
        // Built before the lookup so that the ID looked up is the one that would be saved: " A1 "
        // is both checked and stored as "A1".
        const PropertyWebsiteRecord record = buildManualPropertyRecord(
            companyId,
            {.name = m_name->text(),
             .address = addressOf(m_street, m_postalCode, m_city, m_region, m_country),
             .sourceUrl = m_source->text(),
             .fingerprint = m_id->text(),
             .notes = m_notes->toPlainText()},
            Timestamp::now().millisecondsSinceEpoch(), ManualPropertyOrigin::searchScreen);
        const auto store = m_container.read(propertyInventoryStoreProvider);
        try {
            if (typedId) {
                // A typed ID that is taken would silently replace that record.
                auto checking = companyHasFingerprint(store, companyId, record.fingerprint);
                const bool taken = co_await std::move(checking);
                if (taken) {
                    // The sheet becomes usable again before the error is shown, so the user can
                    // type another ID.
                    setSaving(false);
                    m_id->setErrorText(QStringLiteral("Det finns redan en fastighet med detta ID."));
                    revealFirstError(this);
                    co_return;
                }
            }
        } catch (const std::exception& error) {
            // When the lookup fails it is unknown whether the ID is taken, so nothing is saved.
            setSaving(false);
            showSnackBar(this, QStringLiteral("Kunde inte spara fastighet: ") + failureText(error));
            co_return;
        }
        // From here on saveAndClose deals with failures, including unlocking the sheet.
        auto saving = saveAndClose(
            record, {QStringLiteral("_ManualPropertySheet"), QStringLiteral("Kunde inte spara fastighet: ")});
        co_await std::move(saving);
    }

    // Copied when the sheet was opened, so switching the active company meanwhile does not move
    // the new property.
    QString m_companyId;
    TextField* m_name;
    TextField* m_street;
    TextField* m_postalCode;
    TextField* m_city;
    TextField* m_region;
    TextField* m_country;
    TextField* m_source;
    TextField* m_id;
    QPlainTextEdit* m_notes;
};

// One candidate as a card: a building, the name on one line, the address, a chevron.
class PickerCardDelegate final : public QStyledItemDelegate {
public:
    // Holds the address line of a card; the name travels in the ordinary display role.
    static constexpr int addressRole = Qt::UserRole;

    using QStyledItemDelegate::QStyledItemDelegate;

    // The list gives each card its whole width; asking for the width the view had once made it
    // scroll sideways when the vertical scroll bar came.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 64}; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // The view uses one painter for its items, so pen, brush, font and render hint are put
        // back at the end.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        // A one-pixel line is centred on its path. Moving the edges in by half a pixel makes a
        // card 100 wide run from 0.5 to 99.5, so the outline fills whole pixels and stays inside
        // the item.
        const QRectF card = QRectF(option.rect).adjusted(0.5, 0.5, -0.5, -0.5);
        painter->setPen(QColor(0xe0, 0xe2, 0xe6));
        // Hovering is the only state that changes the look; a selected card is painted like the
        // others.
        painter->setBrush(option.state & QStyle::State_MouseOver ? QColor(0xf4, 0xf6, 0xfa)
                                                                 : QColor(Qt::white));
        painter->drawRoundedRect(card, 12, 12);
        const QRect inner = option.rect.adjusted(16, 0, -16, 0);
        // Half the icon's 24 pixels above the centre: in a card from y 0 to 63 the centre is 31,
        // so the icon starts at 19.
        const int iconTop = inner.center().y() - 12;
        materialIcon(QStringLiteral("apartment"), iconColor)
            .paint(painter, QRect(inner.left(), iconTop, 24, 24));
        materialIcon(QStringLiteral("chevron_right"), iconColor)
            .paint(painter, QRect(inner.right() - 24, iconTop, 24, 24));
        // The left 40 are the 24 wide icon and a gap of 16, the right 36 the chevron and a gap of
        // 12. In a card 400 wide, inner is 368 and the texts get 292.
        const QRect texts = inner.adjusted(40, 10, -36, -10);
        QFont nameFont = textStyleFont(TextStyle::titleSmall);
        nameFont.setWeight(QFont::DemiBold);
        painter->setFont(nameFont);
        painter->setPen(QColor(0x1b, 0x1b, 0x1f));
        // Measured with the font that paints the name, otherwise the ellipsis could come too early
        // or too late.
        const QString name = QFontMetrics(nameFont).elidedText(
            shownText(index.data(Qt::DisplayRole).toString()), Qt::ElideRight, texts.width());
        painter->drawText(texts, Qt::AlignLeft | Qt::AlignTop, name);
        painter->setFont(textStyleFont(TextStyle::bodySmall));
        painter->setPen(QColor(0x44, 0x47, 0x46));
        // Both lines share one rectangle, the name held to its top and the address to its bottom.
        painter->drawText(texts, Qt::AlignLeft | Qt::AlignBottom, index.data(addressRole).toString());
        painter->restore();
    }

private:
    const QColor iconColor{0x44, 0x47, 0x46};
};

// Lists the candidates; a tap chooses one.
class PropertyPickerSheet final : public FormSheet {
public:
    // Expects the candidates already filtered and sorted; the list shows them in the order given.
    PropertyPickerSheet(Records records, OverlayRoute<PropertyWebsiteRecord> route)
        : m_records(std::move(records))
        , m_route(std::move(route))
        , m_search(makeFormField(QStringLiteral("Sök fastighet"), QStringLiteral("propertyPickerSearch")))
        , m_list(new QListWidget)
        , m_empty(plainLabel(QStringLiteral("Inga fastigheter matchar sökningen."))) {
        setObjectName(QStringLiteral("propertyPickerSheet"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 8, 24, 24);
        column->setSpacing(12);
        column->addWidget(makeSheetTitle(QStringLiteral("Välj fastighet")));
        column->addWidget(
            makeSheetSubtitle(QStringLiteral("Lägenheten kopplas till den valda fastigheten.")));
        m_search->lineEdit()->addAction(materialIcon(QStringLiteral("search"), QColor(0x44, 0x47, 0x46)),
                                        QLineEdit::LeadingPosition);
        column->addWidget(m_search);
        m_list->setObjectName(QStringLiteral("propertyPickerList"));
        m_list->setSpacing(4);
        m_list->setFrameShape(QFrame::NoFrame);
        m_list->setMouseTracking(true);
        // The delegate reports a width of 0 because cards simply fill the list, so there is
        // nothing to scroll to sideways.
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        // A view does not take ownership of its delegate, so the list is made its parent.
        m_list->setItemDelegate(new PickerCardDelegate(m_list));
        column->addWidget(m_list, 1);
        m_empty->setObjectName(QStringLiteral("propertyPickerEmpty"));
        m_empty->setAlignment(Qt::AlignCenter);
        // The list and this text have the same stretch, and showMatches shows just one of them,
        // which then gets all the remaining room.
        column->addWidget(m_empty, 1);
        connect(m_search, &TextField::textChanged, this, [this] { showMatches(); });
        // The row is used as an index into m_shown, which is why the two must be filled together
        // and in the same order.
        connect(m_list, &QListWidget::itemClicked, this,
                [this](QListWidgetItem* item) { m_route.pop(m_shown.at(m_list->row(item))); });
        // Fills the list for the blank query, which matches each candidate.
        showMatches();
    }

private:
    // Rebuilds the list from the full set on each change of the query, so shortening the query
    // brings records back. Row i of the list always stands for m_shown[i].
    void showMatches() {
        m_shown = filterPickerRecords(m_records, m_search->text());
        m_list->clear();
        for (const PropertyWebsiteRecord& record : m_shown) {
            // The same formatted address is part of the text that the search looks through, so
            // users can find a card by what it displays.
            const QString address = formatPropertyAddress(record.address, true);
            auto* item = new QListWidgetItem(shownText(record.name));
            item->setData(PickerCardDelegate::addressRole,
                          address.isEmpty() ? QStringLiteral("Ingen adress") : address);
            // The list owns the item from here on and deletes it at the next clear().
            m_list->addItem(item);
        }
        m_list->setVisible(!m_shown.isEmpty());
        m_empty->setVisible(m_shown.isEmpty());
    }

    // The full set, never narrowed; each search starts from it.
    Records m_records;
    // The records behind the current rows, in row order.
    Records m_shown;
    OverlayRoute<PropertyWebsiteRecord> m_route;
    TextField* m_search;
    QListWidget* m_list;
    QLabel* m_empty;
};

// Creates an apartment under a property that the user picks in a second sheet. The parent and the
// apartment number are required; the other fields may stay blank.
class ManualApartmentSheet final : public RecordSheet {
public:
    ManualApartmentSheet(ProviderContainer& container, Records candidates,
                         OverlayRoute<SavedPropertyRecord> route)
        : RecordSheet(container, std::move(route),
                      makeSheetButton(QStringLiteral("Skapa lägenhet"), QStringLiteral("add_home"),
                                      QStringLiteral("manualApartmentSave")))
        , m_candidates(std::move(candidates))
        , m_parentName(plainLabel(QStringLiteral("Ingen fastighet vald")))
        , m_parentAddress(plainLabel(QStringLiteral("Ingen fastighet vald ännu.")))
        , m_pick(makeButton(ButtonKind::outlined, QStringLiteral("Välj fastighet")))
        , m_unit(makeFormField(QStringLiteral("Lägenhetsnummer *"), QStringLiteral("manualApartmentUnit")))
        , m_floor(makeFormField(QStringLiteral("Våning"), QStringLiteral("manualApartmentFloor")))
        , m_size(makeFormField(QStringLiteral("Yta (kvm)"), QStringLiteral("manualApartmentSize")))
        , m_rent(makeFormField(QStringLiteral("Hyra (kr)"), QStringLiteral("manualApartmentRent")))
        , m_currency(makeFormField(QStringLiteral("Valuta"), QStringLiteral("manualApartmentCurrency")))
        , m_notes(makeNotesField(QStringLiteral("manualApartmentNotes"))) {
        setObjectName(QStringLiteral("manualApartmentSheet"));
        QVBoxLayout* column = makeSheetColumn(this);
        column->addWidget(makeSheetTitle(QStringLiteral("Skapa lägenhet manuellt")));
        column->addWidget(makeSheetSubtitle(QStringLiteral("Koppla lägenheten till en vald fastighet.")));
        column->addWidget(makeParentCard());
        column->addWidget(m_unit);
        column->addLayout(sideBySide(m_floor, m_size));
        column->addLayout(sideBySide(m_rent, m_currency));
        column->addWidget(m_notes);
        column->addWidget(saveButton(), 0, Qt::AlignRight);
        column->addStretch();
        // Input hints only steer on-screen keyboards and do not reject typed text. A floor such as
        // "2 tr" therefore still reaches the record builder, which leaves its key out.
        for (TextField* number : {m_floor, m_size})
            number->lineEdit()->setInputMethodHints(Qt::ImhDigitsOnly);
        m_rent->lineEdit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        // Ordinary text that the user can replace; when it is cleared, the record gets no currency
        // key.
        m_currency->setText(QStringLiteral("SEK"));
        connect(m_pick, &QPushButton::clicked, this, [this] { pickProperty().detach(); });
    }

private:
    // Arranges labels and a button that the constructor has already created; choose() later
    // changes their texts in place.
    QWidget* makeParentCard() {
        QFrame* card = makeCard();
        card->setObjectName(QStringLiteral("manualApartmentParentCard"));
        m_parentName->setObjectName(QStringLiteral("manualApartmentParentName"));
        m_parentName->setFont(textStyleFont(TextStyle::titleMedium));
        m_parentAddress->setObjectName(QStringLiteral("manualApartmentParentAddress"));
        m_parentAddress->setWordWrap(true);
        m_pick->setObjectName(QStringLiteral("manualApartmentPick"));
        m_pick->setIcon(materialIcon(QStringLiteral("search"), QColor(0x44, 0x47, 0x46)));
        auto* top = new QHBoxLayout;
        // The stretch gives the name the free width and keeps the button at the right edge.
        top->addWidget(m_parentName, 1);
        top->addWidget(m_pick);
        auto* layout = new QVBoxLayout(card);
        layout->setContentsMargins(16, 12, 16, 12);
        layout->addLayout(top);
        layout->addWidget(m_parentAddress);
        return card;
    }

    BoundTask<void> pickProperty() {
        // The builder gets its own copy of the candidates, so it does not depend on this sheet's
        // members.
        const Records candidates = m_candidates;
        auto picking = showAppModalBottomSheet<PropertyWebsiteRecord>(
            this, {.builder =
                       [candidates](const OverlayRoute<PropertyWebsiteRecord>& route) {
                           return new PropertyPickerSheet(candidates, route);
                       },
                   .showDragHandle = true,
                   .isScrollControlled = true,
                   .heightFraction = 0.9});
        const std::optional<PropertyWebsiteRecord> chosen = co_await std::move(picking);
        // Dismissing the picker returns none and leaves an earlier choice as it was.
        if (chosen)
            choose(*chosen);
    }

    // Stores the parent and updates the card together, so the property on display is the one that
    // submit() uses. The button then offers to change the choice.
    void choose(const PropertyWebsiteRecord& parent) {
        m_parent = parent;
        m_parentName->setText(parent.name);
        m_parentAddress->setText(formatPropertyAddress(parent.address, true));
        m_pick->setText(QStringLiteral("Byt"));
    }

    BoundTask<void> submit() override {
        // Checked before the number, so with both missing the user is told about the property
        // first and no field is marked.
        if (!m_parent) {
            showSnackBar(this, QStringLiteral("Välj en fastighet först."));
            co_return;
        }
        const bool numbered = !m_unit->text().trimmed().isEmpty();
        m_unit->setErrorText(numbered ? QString() : QStringLiteral("Ange lägenhetsnummer"));
        if (!numbered) {
            revealFirstError(this);
            co_return;
        }
        setSaving(true);
        // Company and address come from the chosen parent, not from the active company. No ID
        // lookup is needed, as the sheet offers no ID field and the fingerprint is generated.
        const PropertyWebsiteRecord record =
            buildManualApartmentRecord(*m_parent,
                                       {.unitNumber = m_unit->text(),
                                        .floor = m_floor->text(),
                                        .sizeSqm = m_size->text(),
                                        .rent = m_rent->text(),
                                        .currency = m_currency->text(),
                                        .notes = m_notes->toPlainText()},
                                       Timestamp::now().millisecondsSinceEpoch());
        auto saving = saveAndClose(
            record, {QStringLiteral("_ManualApartmentSheet"), QStringLiteral("Kunde inte spara lägenhet: ")});
        co_await std::move(saving);
    }

    // Kept for the whole life of the sheet because the user may open the picker again to change
    // the parent.
    Records m_candidates;
    // None until the user picks a property; submit() dereferences it only after checking for that.
    std::optional<PropertyWebsiteRecord> m_parent;
    QLabel* m_parentName;
    QLabel* m_parentAddress;
    QPushButton* m_pick;
    TextField* m_unit;
    TextField* m_floor;
    TextField* m_size;
    TextField* m_rent;
    TextField* m_currency;
    QPlainTextEdit* m_notes;
};

// Edits the address and picture address of an existing record. When someone else changed the same
// parts meanwhile, the user decides whose values stay.
class EditPropertySheet final : public RecordSheet {
public:
    EditPropertySheet(ProviderContainer& container, PropertyWebsiteRecord record,
                      OverlayRoute<SavedPropertyRecord> route)
        : RecordSheet(container, std::move(route),
                      makeSheetButton(QStringLiteral("Spara ändringar"), QStringLiteral("save"),
                                      QStringLiteral("editPropertySave")))
        , m_record(std::move(record))
        , m_street(makeFormField(QStringLiteral("Gatuadress"), QStringLiteral("editPropertyStreet")))
        , m_postalCode(makeFormField(QStringLiteral("Postnummer"), QStringLiteral("editPropertyPostalCode")))
        , m_city(makeFormField(QStringLiteral("Stad"), QStringLiteral("editPropertyCity")))
        , m_region(makeFormField(QStringLiteral("Region / län"), QStringLiteral("editPropertyRegion")))
        , m_country(makeFormField(QStringLiteral("Land"), QStringLiteral("editPropertyCountry")))
        , m_image(makeFormField(QStringLiteral("Bild-URL"), QStringLiteral("editPropertyImage"))) {
        setObjectName(QStringLiteral("editPropertySheet"));
        QVBoxLayout* column = makeSheetColumn(this);
        column->addWidget(makeSheetTitle(QStringLiteral("Redigera fastighet")));
        column->addWidget(makeSheetSubtitle(m_record.name));
        column->addWidget(makeSectionTitle(QStringLiteral("Adress")));
        column->addWidget(m_street);
        column->addLayout(sideBySide(m_postalCode, m_city));
        column->addLayout(sideBySide(m_region, m_country));
        column->addWidget(makeSectionTitle(QStringLiteral("Bild")));
        column->addWidget(withHelperText(m_image, QStringLiteral("Lämna tomt för att ta bort bilden")));
        column->addWidget(saveButton(), 0, Qt::AlignRight);
        column->addStretch();
        // Absent parts are shown as blank fields. The comparison in EditedPropertyPart treats the
        // two alike, so an untouched form counts as unchanged.
        const PropertyAddress address = m_record.address.value_or(PropertyAddress{});
        m_street->setText(address.street.value_or(QString()));
        m_postalCode->setText(address.postalCode.value_or(QString()));
        m_city->setText(address.city.value_or(QString()));
        m_region->setText(address.region.value_or(QString()));
        m_country->setText(address.country.value_or(QString()));
        m_image->setText(m_record.imageUrl.value_or(QString()));
    }

private:
    BoundTask<void> submit() override {
        // Taken once, before the loop: the retries save these values along with the parts the user
        // has chosen to keep, not text typed while a save or question is pending.
        PropertyEdit edit = typedEdit();
        // Each round is one attempt. It ends with a finished attempt or with the user declining to
        // overwrite; agreeing starts another round, which can meet a conflict in a further part.
        for (;;) {
            setSaving(true);
            // Carries the conflict out of the handler, since C++ does not allow co_await inside a
            // catch block and the question below has to be awaited.
            std::optional<PropertyEditConflict> conflict;
            try {
                auto saving =
                    saveAndClose(m_record, {QString(), QStringLiteral("Kunde inte spara ändringar: ")},
                                 [edit](const std::shared_ptr<PropertyInventoryStore>& store) {
                                     return savePropertyEdit(store, edit);
                                 });
                co_await std::move(saving);
                // Reached after a successful save and also after an ordinary failure, which
                // saveAndClose has already shown.
                co_return;
            } catch (const PropertyEditConflict& found) {
                conflict = found;
            }
            // The attempt is over while the user considers the question; the next round marks the
            // sheet as saving again.
            setSaving(false);
            QStringList lines;
            for (const PropertyFieldConflict& field : conflict->conflicts())
                lines.append(conflictLine(field.label, field.theirs, field.ours));
            auto asking =
                confirm(this, sameFieldsQuestion(QStringLiteral("propertyConflictDialog"),
                                                 QStringLiteral("Fastigheten har ändrats av någon annan"),
                                                 lines.join(QLatin1Char('\n'))));
            if (!co_await std::move(asking)) {
                showLatest(*conflict);
                co_return;
            }
            // A label listed here is skipped by the conflict check from now on, even if that part
            // changes once more before the next attempt. If street and city conflict, both labels
            // are added and the next round saves both typed values.
            for (const PropertyFieldConflict& field : conflict->conflicts())
                edit.keptOverOthers.append(field.label);
        }
    }

    // The form over the latest copy: its values where the user typed nothing new or where someone
    // else changed the same part, the user's other changes kept for another save.
    void showLatest(const PropertyEditConflict& conflict) {
        // Has to follow the order of editedPropertyParts, since the loop below pairs fields and
        // parts by index.
        TextField* const fields[] = {m_street, m_postalCode, m_city, m_region, m_country, m_image};
        // Compares against m_record as the form showed it, so this must run before m_record is
        // replaced at the end.
        const QList<EditedPropertyPart> parts = editedPropertyParts(typedEdit(), conflict.latest());
        QStringList conflicting;
        for (const PropertyFieldConflict& field : conflict.conflicts())
            conflicting.append(field.label);
        // Say the street conflicts, and the user also changed the city from "Lund" to "Malmö"
        // while the latest copy still has "Lund". The street field gets the other person's value,
        // and the city field keeps "Malmö".
        for (qsizetype i = 0; i < parts.size(); ++i)
            if (!parts[i].changedHere() || conflicting.contains(parts[i].label))
                fields[i]->setText(parts[i].held.value_or(QString()));
        // The latest copy becomes the new starting point: the next save reports only changes made
        // after it, while the user's remaining changes still differ from it and get saved.
        m_record = conflict.latest();
    }

    // What the form holds, over the record it showed.
    PropertyEdit typedEdit() const {
        // keptOverOthers starts out empty, so consent to overwrite lasts for one submit() only.
        return {.shown = m_record,
                .address = addressOf(m_street, m_postalCode, m_city, m_region, m_country),
                .imageUrl = m_image->text()};
    }

    // What the form counts as shown. Changes by this user and by others are both measured against
    // it.
    PropertyWebsiteRecord m_record;
    TextField* m_street;
    TextField* m_postalCode;
    TextField* m_city;
    TextField* m_region;
    TextField* m_country;
    TextField* m_image;
};

// Tells the opener's screen how the save went, when that screen is still shown.
void reportSaved(const QPointer<const QWidget>& screen, const SavedPropertyRecord& saved, const QString& done,
                 const QString& localOnly) {
    // The pointer becomes null when the screen is destroyed, which can happen while the sheet is
    // open.
    if (screen)
        showSnackBar(screen, saved.backendFailed ? localOnly : done);
}

} // namespace

Task<void> startManualPropertyCreation(const QWidget* context) {
    // Taken before the first wait, because the raw pointer may no longer be valid once the sheet
    // has closed.
    const QPointer<const QWidget> screen(context);
    ProviderContainer& container = ProviderScope::containerOf(context);
    const std::optional<QString> companyId = manualPropertyCompany(*container.read(rbacProvider));
    // Without a company there is no inventory to save into, so the sheet is not opened at all.
    if (!companyId) {
        showSnackBar(context, QStringLiteral("Ingen organisation är vald."));
        co_return;
    }
    // The company ID is copied into the builder, while the container is captured by reference and
    // has to outlive the sheet.
    auto showing = showAppModalBottomSheet<SavedPropertyRecord>(
        context, {.builder =
                      [&container, company = *companyId](const OverlayRoute<SavedPropertyRecord>& route) {
                          return new ManualPropertySheet(container, company, route);
                      },
                  .showDragHandle = true});
    // A dismissed sheet yields none, and then no message is shown.
    if (const auto saved = co_await std::move(showing))
        reportSaved(screen, *saved, QStringLiteral("Fastighet skapad."), propertyLocalOnly);
}

Task<void> startManualApartmentCreation(const QWidget* context, const QList<PropertyWebsiteRecord>& records) {
    const QPointer<const QWidget> screen(context);
    ProviderContainer& container = ProviderScope::containerOf(context);
    // Apartments are filtered out, so a list holding nothing but apartments also ends with the
    // message below.
    Records candidates = apartmentParentCandidates(records);
    if (candidates.isEmpty()) {
        showSnackBar(context,
                     QStringLiteral("Lägg till eller importera en fastighet innan du skapar lägenheter."));
        co_return;
    }
    // The sheet works on the candidates as they were at this point; properties added later do not
    // appear in its picker.
    auto showing = showAppModalBottomSheet<SavedPropertyRecord>(
        context, {.builder =
                      [&container,
                       candidates = std::move(candidates)](const OverlayRoute<SavedPropertyRecord>& route) {
                          return new ManualApartmentSheet(container, candidates, route);
                      },
                  .showDragHandle = true});
    if (const auto saved = co_await std::move(showing))
        reportSaved(screen, *saved, QStringLiteral("Lägenhet skapad."), apartmentLocalOnly);
}

// Shows no message of its own: the caller gets the saved record, or none when the sheet was
// dismissed, and can act on it. There is no local-only outcome to report either, because
// savePropertyEdit turns that case into a failure.
Task<std::optional<PropertyWebsiteRecord>> startPropertyEdit(const QWidget* context,
                                                             const PropertyWebsiteRecord& record) {
    ProviderContainer& container = ProviderScope::containerOf(context);
    auto showing = showAppModalBottomSheet<SavedPropertyRecord>(
        context, {.builder =
                      [&container, record](const OverlayRoute<SavedPropertyRecord>& route) {
                          return new EditPropertySheet(container, record, route);
                      },
                  .useSafeArea = true});
    const std::optional<SavedPropertyRecord> saved = co_await std::move(showing);
    if (!saved)
        co_return std::nullopt;
    // This is the record as the save reported it, so it can include changes by others that were
    // merged in, not just the edit to the record passed in.
    co_return saved->record;
}

} // namespace vemlok
