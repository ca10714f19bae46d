#pragma once

#include <QWidget>

#include <memory>
#include <optional>
#include <stop_token>

class QLabel;
class QPushButton;

namespace vemlok {

class ProviderContainer;
class TextField;
class WidgetRef;
class WrapRow;
template <typename T>
class BoundTask;
template <typename T>
class Task;

// "/branding": imports a company's colours and logo from its web site and makes one colour the
// primary one. Holds no branding itself: it shows the branding in force and acts through its
// controller.
class BrandingWizardScreen final : public QWidget {
    Q_OBJECT

public:
    explicit BrandingWizardScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~BrandingWizardScreen() override;

private:
    void render();
    BoundTask<void> importFromWebsite();
    void cancelImport();
    void setImporting(std::optional<std::stop_source> importing);
    BoundTask<void> promote(QColor color);

    std::unique_ptr<WidgetRef> m_ref;
    TextField* m_url;
    QPushButton* m_import;
    QPushButton* m_cancel;
    // The stop of the import under way, if one is.
    std::optional<std::stop_source> m_importing;
    WrapRow* m_tiles;
    QLabel* m_hint;
    QLabel* m_logo;
    QPushButton* m_apply;
};

} // namespace vemlok
