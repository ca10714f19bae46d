#pragma once

class QString;

namespace vemlok {

// Protects a text for the current user and gives its storable Base64 form. The only way a secret
// is protected before it is stored. Raises Error "CryptProtectData failed (<code>)".
QString dpapiProtect(const QString& text);

// The text back from its protected form. Raises FormatError for text that is not Base64 or a block
// that is not UTF-8, and Error "CryptUnprotectData failed (<code>)" for a block that does not open
// for this user.
QString dpapiUnprotect(const QString& text);

} // namespace vemlok
