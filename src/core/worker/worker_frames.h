#pragma once

#include <QByteArray>

#include <optional>

namespace vemlok::worker_frames {

// What the application and a worker process of its own say to each other over the worker's
// standard input and output: frames of a 4-byte big-endian length and that many bytes.

inline constexpr int headerSize = 4;

QByteArray framed(const QByteArray& payload);

// The frame's length read from its first 4 bytes; throws Error on a length no frame can have.
quint32 lengthOf(const char* header);

// Takes the first whole frame off the front of the buffer; none while it is still incomplete.
// Throws Error on a length no frame can have.
std::optional<QByteArray> takeFrame(QByteArray& buffer);

} // namespace vemlok::worker_frames
