#pragma once

class QByteArray;
class QString;
class QWidget;

namespace vemlok {

template <typename T>
class Task;

class ExportUtils final {
public:
    // Asks where to save the bytes (the suggested name preset), writes them there replacing what is
    // there, and says "Sparat: " with the path, or "Kunde inte spara/dela: " with the error, in a
    // snack bar. Cancelling does nothing; failures never reach the caller.
    static Task<void> shareOrSaveBytes(QByteArray bytes, const QWidget* context, QString suggestedFileName);
};

} // namespace vemlok
