#pragma once

#include <stdexcept>

namespace vemlok {

// A website import that stopped at one of its bounds (its whole time, an address of a local
// network); what() says why in Swedish, for the user.
class WebsiteImportError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vemlok
