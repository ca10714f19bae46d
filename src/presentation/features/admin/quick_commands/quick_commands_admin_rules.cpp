/*
 * Holds the decisions behind the master's quick-command screen as plain functions over lists and
 * strings, with no widgets and no requests. Stored records are split by their key: those with one
 * become overrides laid over the built-in seeds, those without one are the company's own commands.
 * listedBuiltIns then joins seeds and overrides into the rows to show, and withHidden turns such a
 * row back into a full override for storing. The rest decides which defaults an import lacks,
 * which headings are offered and whether the typed fields may be saved; an empty error text means
 * they may.
 */
#include "presentation/features/admin/quick_commands/quick_commands_admin_rules.h"

#include <QSet>

#include <algorithm>

namespace vemlok {
namespace {

// A missing key and one of blanks only both come out empty. Both functions that split the records
// use this test, so a record lands in exactly one of the two groups.
QString keyOf(const QuickCommandRecord& record) {
    return record.key.value_or(QString()).trimmed();
}

} // namespace

const QList<DefaultQuickCommand>& defaultGlobalQuickCommands() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. An import recognises a default by its title alone: change one here and the next
    // import creates it beside the copy stored under the old title.
    static const QList<DefaultQuickCommand> defaults = {
        {QStringLiteral("Felanmälan mottagen"),
         QStringLiteral("Felanmälan mottagen och registrerad.\n\nAtt göra:\n- Bekräfta med hyresgäst\n"
                        "- Prioritera (akut/normal)\n- Boka åtgärd\n\nVerifikat/Bilagor:\n"
                        "- (lägg till bilder, e-post eller protokoll)")},
        {QStringLiteral("Åtgärd bokad"),
         QStringLiteral(
             "Åtgärd bokad.\n\nDatum/tid: \nLeverantör/tekniker: \nKontakt: \n\nVerifikat/Bilagor:\n"
             "- (lägg till bokningsbekräftelse)")},
        {QStringLiteral("Utfört – kontroll/uppföljning"),
         QStringLiteral("Åtgärd utförd. Kontroll och uppföljning planerad.\n\nKontrollpunkter:\n"
                        "- Funktionskontroll\n- Dokumentation uppdaterad\n- Återkoppling till berörd\n\n"
                        "Verifikat/Bilagor:\n- (lägg till foton/protokoll)")},
        {QStringLiteral("Besiktning beställd"),
         QStringLiteral(
             "Besiktning beställd och inväntar tidbokning.\n\nOmfattning:\n- \n\nVerifikat/Bilagor:\n"
             "- (lägg till beställning/avtal)")},
        {QStringLiteral("Påminnelse/eskalering"),
         QStringLiteral("Påminnelse skickad och ärendet eskalerat vid behov.\n\nÅterkoppling:\n- \n\n"
                        "Verifikat/Bilagor:\n- (lägg till e-post/SMS/logg)")},
    };
    return defaults;
}

QHash<QString, QuickCommandRecord> overridesByKey(const QList<QuickCommandRecord>& items) {
    QHash<QString, QuickCommandRecord> overrides;
    // QHash::insert replaces the value already held for a key, so the order of the items decides
    // between duplicates.
    for (const QuickCommandRecord& record : items)
        if (const QString key = keyOf(record); !key.isEmpty())
            overrides.insert(key, record);
    return overrides;
}

QList<QuickCommandRecord> customGlobals(const QList<QuickCommandRecord>& items) {
    QList<QuickCommandRecord> custom;
    for (const QuickCommandRecord& record : items)
        if (keyOf(record).isEmpty())
            custom.append(record);
    return custom;
}

QString BuiltInQuickCommand::shownTitle() const {
    // The choice goes by whether an override exists, not field by field: an override with an empty
    // title shows an empty title, not the seed's.
    return (override ? override->title : seed.title).trimmed();
}

QString BuiltInQuickCommand::shownBody() const {
    return (override ? override->body : seed.body).trimmed();
}

// Carries the override's heading, days and repeat flag along, since a field left out here would be
// lost when the record is replaced. Hiding a command whose override has an interval of 90 keeps
// the 90; without an override only the title, text and flag are set.
GlobalOverride BuiltInQuickCommand::withHidden(bool hidden) const {
    GlobalOverride shown{.title = shownTitle(), .body = shownBody(), .isHidden = hidden};
    if (override) {
        shown.groupTitle = override->groupTitle;
        shown.intervalDays = override->intervalDays;
        shown.warningDays = override->warningDays;
        shown.repeatable = override->repeatable;
    }
    return shown;
}

QList<BuiltInQuickCommand> listedBuiltIns(const QList<BuiltInQuickCommandSeed>& seeds,
                                          const QHash<QString, QuickCommandRecord>& overrides,
                                          const QString& query, bool showHidden) {
    const QString needle = query.trimmed().toLower();
    QList<BuiltInQuickCommand> listed;
    for (const BuiltInQuickCommandSeed& seed : seeds) {
        const auto found = overrides.constFind(seed.key);
        BuiltInQuickCommand builtIn{seed, found == overrides.cend() ? std::nullopt : std::optional(*found)};
        if (builtIn.isHidden() && !showHidden)
            continue;
        // The search reads the seed and not the override, so a built-in retitled by the master is
        // still found by its original title but not by the new one. An empty needle lets all
        // through.
        if (!needle.isEmpty() && !seed.key.toLower().contains(needle) &&
            !seed.title.toLower().contains(needle) && !seed.body.toLower().contains(needle))
            continue;
        listed.append(std::move(builtIn));
    }
    return listed;
}

QStringList headingOptions(const QList<QuickCommandRecord>& items) {
    QStringList options = builtInCategoryGroupTitles();
    for (const QuickCommandRecord& record : items)
        options.append(record.groupTitle.value_or(QString()).trimmed());
    options.append(QStringLiteral("Företagets kortkommandon"));
    options.append(QStringLiteral("Globala kortkommandon"));
    // Each heading was trimmed before this, so blank ones are empty by now, and a null QString
    // compares equal to an empty one: this single call takes them all out.
    options.removeAll(QString());
    options.removeDuplicates();
    // Code-unit order puts capitals before small letters and "Ö" after "Z", whatever the user's
    // language.
    std::sort(options.begin(), options.end());
    return options;
}

QList<DefaultQuickCommand> defaultsToImport(const QList<QuickCommandRecord>& listed) {
    QSet<QString> titles;
    // Titles are compared trimmed and in lower case: a listed " åtgärd bokad" keeps "Åtgärd bokad"
    // from being imported again. A default that was renamed after its import counts as missing.
    for (const QuickCommandRecord& record : listed)
        if (const QString title = record.title.trimmed().toLower(); !title.isEmpty())
            titles.insert(title);
    QList<DefaultQuickCommand> missing;
    for (const DefaultQuickCommand& command : defaultGlobalQuickCommands()) {
        const QString title = command.title.trimmed().toLower();
        if (!title.isEmpty() && !titles.contains(title))
            missing.append(command);
    }
    return missing;
}

std::optional<int> parseDays(const QString& text) {
    bool ok = false;
    // The base is fixed at 10, so "030" gives 30 and "0x1e" gives none. A number too large for int
    // gives none too, while "-5" is read as -5 and left for quickCommandEditError to refuse.
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

QString unreadableDaysError(const QStringList& texts) {
    const bool unreadable = std::ranges::any_of(
        texts, [](const QString& text) { return !text.trimmed().isEmpty() && !parseDays(text); });
    return unreadable ? QStringLiteral("Ange antal dagar med siffror, till exempel 30.") : QString();
}

QString quickCommandEditError(const QString& title, const QString& body, bool recurring,
                              std::optional<int> intervalDays, std::optional<int> warningDays) {
    // The checks run in this order and the first that fails gives the text, so only one problem is
    // told at a time.
    if (title.trimmed().isEmpty() || body.trimmed().isEmpty())
        return QStringLiteral("Titel och text måste fyllas i.");
    if (recurring && (!intervalDays || *intervalDays < 1))
        return QStringLiteral("Ange ett giltigt tidsintervall (dagar).");
    // A recurring command has an interval of at least 1 by now, so the interval half matters only
    // for a one-off: there 0 passes and -1 does not.
    if ((intervalDays && *intervalDays < 0) || (warningDays && *warningDays < 0))
        return QStringLiteral("Antalet dagar får inte vara negativt.");
    // Reading the interval without a test relies on the recurring check above, which has already
    // returned when it is missing. With an interval of 30, a warning of 30 passes and 31 is
    // refused.
    if (recurring && warningDays && *warningDays > *intervalDays)
        return QStringLiteral("Varning får inte vara större än intervallet.");
    return QString();
}

} // namespace vemlok
