#pragma once

#include <QWidget>

#include <memory>

namespace vemlok {

class ManualEntryForm;
class ProviderContainer;
class WidgetRef;

// The entry screen of "/commit" and "/documents": a frame around the manual entry form that keeps a
// private customer's view locked to one property.
class CommitVoiceScreen final : public QWidget {
    Q_OBJECT

public:
    explicit CommitVoiceScreen(ProviderContainer& container, QWidget* parent = nullptr);
    ~CommitVoiceScreen() override;

private:
    void rebuild();

    std::unique_ptr<WidgetRef> m_ref;
    ManualEntryForm* m_form;
};

} // namespace vemlok
