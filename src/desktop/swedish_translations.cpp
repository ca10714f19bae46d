#include "desktop/swedish_translations.h"

#include <QCoreApplication>
#include <QHash>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace vemlok {
namespace {

// Texts that Qt 6 shows in its file and message dialogs and that the distribution's Swedish catalogue
// (made for older Qt versions) lacks, by context and source text.
const QHash<QByteArray, QString>& missingTexts() {
    static const QHash<QByteArray, QString> texts{
        {"QFileDialog|Look in:", QStringLiteral("Leta i:")},
        {"QFileDialog|Recent Places", QStringLiteral("Senaste platser")},
        {"QFileDialog|&New Folder", QStringLiteral("&Ny mapp")},
        {"QFileDialog|&Choose", QStringLiteral("&Välj")},
        {"QFileDialog|Folder", QStringLiteral("Mapp")},
        {"QFileDialog|File Folder", QStringLiteral("Filmapp")},
        {"QFileDialog|Computer", QStringLiteral("Dator")},
        {"QFileDialog|Sidebar", QStringLiteral("Sidopanel")},
        {"QFileDialog|Files", QStringLiteral("Filer")},
        {"QFileDialog|Go back", QStringLiteral("Gå bakåt")},
        {"QFileDialog|Go forward", QStringLiteral("Gå framåt")},
        {"QFileDialog|Go to the parent directory", QStringLiteral("Gå till överordnad mapp")},
        {"QFileDialog|Are you sure you want to delete '%1'?", QStringLiteral("Vill du ta bort '%1'?")},
        // The root of the folder tree in the file dialog's sidebar and "Leta i:" list.
        {"QFileSystemModel|Computer", QStringLiteral("Dator")},
        {"QPlatformTheme|&Open", QStringLiteral("&Öppna")},
        {"QPlatformTheme|Save &All", QStringLiteral("Spara &alla")},
        {"QPlatformTheme|Close without Saving", QStringLiteral("Stäng utan att spara")},
        {"QImageReader|Unable to read image data", QStringLiteral("Bilddata kunde inte läsas")},
    };
    return texts;
}

// Asked after the catalogue. Qt 6 asks for the standard buttons ("Cancel", "&Yes", "&No") under
// QPlatformTheme, which the older catalogue holds under QDialogButtonBox: this asks the catalogue
// there, then the table above.
class SwedishSupplement final : public QTranslator {
public:
    SwedishSupplement(const QTranslator& catalogue, QObject* parent)
        : QTranslator(parent)
        , m_catalogue(catalogue) {}

    QString translate(const char* context, const char* sourceText, const char* disambiguation,
                      int n) const override {
        if (qstrcmp(context, "QPlatformTheme") == 0) {
            const QString button = m_catalogue.translate("QDialogButtonBox", sourceText, disambiguation, n);
            if (!button.isEmpty())
                return button;
        }
        return missingTexts().value(QByteArray(context) + '|' + sourceText);
    }
    bool isEmpty() const override { return false; }

private:
    const QTranslator& m_catalogue;
};

} // namespace

void installSwedishTranslations(QObject* owner) {
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);
    QLocale::setDefault(swedish);
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* catalogue = new QTranslator(owner);
    // The supplement goes in first, so that the catalogue, installed after it, is asked before it.
    QCoreApplication::installTranslator(new SwedishSupplement(*catalogue, catalogue));
    // "qtbase" where the distribution ships it for Swedish, else the older catalogue "qt" of all modules.
    if (catalogue->load(swedish, QStringLiteral("qtbase"), QStringLiteral("_"), folder) ||
        catalogue->load(swedish, QStringLiteral("qt"), QStringLiteral("_"), folder))
        QCoreApplication::installTranslator(catalogue);
}

} // namespace vemlok
