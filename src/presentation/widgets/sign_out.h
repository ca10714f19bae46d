#pragma once

class QWidget;

namespace vemlok {

class ProviderContainer;
template <typename T>
class Task;

// Ends the signed-in session the one way every screen does: the "application closed" report goes
// out while the token is still stored, then the sign-out; the selected property, unit and branding
// are cleared so the next user inherits nothing; "Utloggad" shows from the context when it is still
// there, and the router goes to "/login".
Task<void> signOutToLogin(ProviderContainer& container, QWidget* context);

} // namespace vemlok
