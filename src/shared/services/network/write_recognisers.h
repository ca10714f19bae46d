#pragma once

#include "shared/services/network/write_path.h"

#include <QStringList>

#include <functional>

namespace vemlok {

// Reads the records among which a write's record is looked for, as a JSON array of objects.
using RecordLister = std::function<Task<nlohmann::ordered_json>(ApiClient& client, ApiRequest write)>;

// Lists with one GET, the request `listing` makes of the write. The answer's records are its array, or the
// first array in its object, or the object itself when it is one record.
RecordLister listedBy(std::function<ApiRequest(const ApiRequest& write)> listing);

// A create, recognised by the fields of its body that identify it: the "id" the client made, or where the
// record has none, the fields that tell it from others (none named: every sent field the record shows). A
// record with them holding every compared field as sent (`compared`, or every sent field the record shows)
// is the write; with other values, another record.
Recogniser recogniseCreate(RecordLister lister, QStringList identifying, QStringList compared = {});
// A create of several records at once, listed under `field` of the body, each recognised by its
// `identifying` fields: written when every one is there, not when none is.
Recogniser recogniseCreatedEach(RecordLister lister, QString field, QStringList identifying);
// A write that stores nothing (a sign-in, an analysis): a lost or late answer is told as the failure it is,
// since sending it again would only make its caller wait longer.
Recogniser storesNothing();
// A write whose record nothing on the backend tells apart (an uploaded file): a lost answer stays unknown.
Recogniser unrecognisable();

} // namespace vemlok
