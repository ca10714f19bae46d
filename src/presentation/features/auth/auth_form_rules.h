#pragma once

#include "shared/services/auth/saved_accounts_store.h"

#include <QList>
#include <QString>

#include <exception>
#include <optional>

namespace vemlok {

class ApiError;
enum class Role;

// The checks of the sign-in and sign-up forms: the message shown under the field, or an empty
// text when the field passes.
QString loginEmailError(const QString& email);
QString loginPasswordError(const QString& password);
QString signupEmailError(const QString& email);
QString signupPasswordError(const QString& password);
// The registration sends the password as typed, so the confirmation must match it exactly.
QString signupConfirmationError(const QString& password, const QString& confirmation);

// The saved accounts the menu under the e-mail field lists for the text typed so far: all of them
// while the text is empty or names one of them, else those whose address contains it.
QList<SavedAccount> visibleSavedAccounts(const QList<SavedAccount>& accounts, const QString& emailText);

// The tallest the accounts menu may grow with this much room below it: 8 pixels short of the
// room, but never less than 120 nor more than 280.
int accountsMenuMaxHeight(int roomBelow);

// The layout of the sign-in screen by the width of its body.
bool stacksLoginCards(int bodyWidth);
bool putsForgotLinkOnOwnLine(int bodyWidth);

// Where a successful sign-in leads; the router's redirect applies the finer role rules.
QString loginTargetPath(bool masterAdmin, Role role);

// The text under "error" of an error answer that is a JSON object, if there is one.
std::optional<QString> backendReason(const ApiError& error);

// The snack bar text of a failed sign-in and of a failed registration.
QString signInFailureMessage(const std::exception_ptr& failure);
QString signupFailureMessage(const std::exception_ptr& failure);

} // namespace vemlok
