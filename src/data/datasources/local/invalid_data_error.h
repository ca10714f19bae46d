#pragma once

#include "core/error.h"

namespace vemlok {

// A column-value set that cannot be written, found before any statement runs: a required column
// is absent.
class InvalidDataError final : public Error {
public:
    using Error::Error;
};

} // namespace vemlok
