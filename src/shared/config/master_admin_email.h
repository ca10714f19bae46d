#pragma once

class QString;

namespace vemlok {

// The e-mail address of the master administrator account, a build setting; compared without
// regard to case.
QString masterAdminEmail();

} // namespace vemlok
