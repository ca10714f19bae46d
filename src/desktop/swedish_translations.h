#pragma once

class QObject;

namespace vemlok {

// Makes Swedish the language of the whole program, the toolkit's own dialogs included: the default
// locale, the distribution's Qt catalogue, and the texts of Qt 6 that the catalogue does not carry.
// The translators live as long as `owner`.
void installSwedishTranslations(QObject* owner);

} // namespace vemlok
