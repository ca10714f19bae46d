#pragma once

class QString;

namespace vemlok {

// The contact page that "Glömt lösenord?" opens on the sign-in screen.
QString contactPageUrl();
// The company sign-up page that the sign-up dialog's "Företag" opens.
QString companySignupPageUrl();

} // namespace vemlok
