#pragma once

#include "shared/services/network/write_path.h"

#include <QLatin1String>
#include <QList>

// Every kind of write the application sends, each with how its record is recognised on the backend.
namespace vemlok::writeKinds {

// The request extra that names the company whose records a write's record is looked for among, where the
// write itself does not name it.
inline constexpr QLatin1String companyExtra("vq_write_company");

extern const WriteKind signIn;
extern const WriteKind registration;

extern const WriteKind entryCreate;
extern const WriteKind entryChange;
extern const WriteKind entryRemove;
extern const WriteKind entryAttachmentUpload;

extern const WriteKind workOrderCreate;
extern const WriteKind workOrderChange;
extern const WriteKind workOrderRemove;

extern const WriteKind quickCommandCreate;
extern const WriteKind quickCommandChange;
extern const WriteKind quickCommandRemove;
extern const WriteKind quickCommandOverride;

extern const WriteKind userCreate;
extern const WriteKind userChange;
extern const WriteKind userRemove;

extern const WriteKind companyCreate;
extern const WriteKind companyOriginalAdmin;
extern const WriteKind companyRemove;

extern const WriteKind notificationsRead;
extern const WriteKind notificationSettingsChange;
extern const WriteKind deviceRegistration;
extern const WriteKind devicePresence;

extern const WriteKind brandingSourceSave;
extern const WriteKind brandingSourceRemove;

extern const WriteKind propertySave;
extern const WriteKind propertySync;
extern const WriteKind propertyRemove;

extern const WriteKind ingestionSourceCreate;
extern const WriteKind ingestionSourceChange;
extern const WriteKind ingestionSourceRun;
extern const WriteKind ingestionAutoConfig;
extern const WriteKind ingestionUpload;

extern const WriteKind transferCreate;
extern const WriteKind transferResponse;

extern const WriteKind importRulesCreate;
extern const WriteKind importRuleChange;
extern const WriteKind importRuleRemove;
extern const WriteKind importRulesRemoveAll;
extern const WriteKind documentAnalysis;
extern const WriteKind attachmentAnalysis;

// Every kind above.
const QList<const WriteKind*>& all();

} // namespace vemlok::writeKinds
