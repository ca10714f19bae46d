#pragma once

#include "fake_backend/received_request.h"

namespace vemlok::test {

// The first multipart part of that name; null when there is none.
inline const RequestPart* partNamed(const ReceivedRequest& request, const QString& name) {
    for (const RequestPart& part : request.parts) {
        if (part.name == name)
            return &part;
    }
    return nullptr;
}

} // namespace vemlok::test
