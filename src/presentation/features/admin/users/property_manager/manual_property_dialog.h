#pragma once

#include "presentation/widgets/dialog_frame.h"
#include "presentation/widgets/global_overlay.h"

#include <QPointer>

class QPlainTextEdit;

namespace vemlok {

template <typename T>
class BoundTask;

class ProviderContainer;
class TextField;

namespace property_manager {

// "Lägg till fastighet manuellt": a property of the company typed by hand. "Spara" stores it and
// closes the dialog with true; a failure keeps the dialog open with what was typed and is shown on
// the console, when that is still there.
class ManualPropertyDialog final : public DialogFrame {
    Q_OBJECT

public:
    ManualPropertyDialog(ProviderContainer& container, QString companyId, QPointer<QWidget> console,
                         OverlayRoute<bool> route);

private:
    QWidget* makeForm();
    void setSaving(bool saving);
    BoundTask<void> save();

    ProviderContainer& m_container;
    QString m_companyId;
    QPointer<QWidget> m_console;
    OverlayRoute<bool> m_route;
    TextField* m_name;
    TextField* m_street;
    TextField* m_postalCode;
    TextField* m_city;
    TextField* m_fingerprint;
    TextField* m_source;
    QPlainTextEdit* m_notes;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    bool m_saving = false;
};

} // namespace property_manager
} // namespace vemlok
