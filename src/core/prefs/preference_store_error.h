#pragma once

#include <stdexcept>

namespace vemlok {

// The preference store could not read or write its file.
class PreferenceStoreError final : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vemlok
