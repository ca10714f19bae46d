#pragma once

#include "shared/services/transfer/transfer_service.h"

#include <QByteArray>

namespace vemlok {

class Timestamp;

// The archive of a transfer: "metadata.json" (the request, the bundle, the masked fields and the
// schema "vemlok.transfer.v1", keys in that order) and then "zevivov.json" (no entries yet), both
// deflated, with UTF-8 names and `modifiedAt` as their time. Raises Error when the archive cannot
// be written.
QByteArray transferBundleZip(const TransferRequest& request, const TransferBundle& bundle,
                             const MaskedFields& maskedFields, const Timestamp& modifiedAt);

} // namespace vemlok
