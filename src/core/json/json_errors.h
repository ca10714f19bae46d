#pragma once

#include "core/error.h"

namespace vemlok {

// Malformed text or data: JSON that does not parse, a payload of the wrong shape, a bad date.
class FormatError final : public Error {
public:
    using Error::Error;
};

// A JSON value of another type than the reader expects, or a missing required key.
class TypeError final : public Error {
public:
    using Error::Error;
};

} // namespace vemlok
