#pragma once

#include "shared/rbac/rbac.h"

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace vemlok::test {

// Who may change what of a company's property records, beyond the permission table's check on the
// record's company and property.

// The fingerprint of the record that holds what applies to every property of a company: its checks and
// its default assignee rules.
inline constexpr char companyWideFingerprint[] = "__company_regelcenter__";

// Adding and removing whole properties, and replacing a company's list: the users who keep the inventory
// (the console, onboarding and imports), and private customers, who keep their own.
bool keepsInventory(const RbacContext& caller, const AccessTarget& target = {});

// Whether the caller may take the company-wide record from what is stored to what is given: none stored
// is a creation, none given a removal. Each part has its keepers: the checks those who write compliance
// entries; the default assignee rules the console's users who also write entries, a user limited to some
// properties only the rules of his own properties; the rest those who keep the inventory. Apart from his
// own rules, only a user who acts for every property changes the record at all.
bool mayChangeCompanyRecord(const RbacContext& caller, const std::optional<nlohmann::ordered_json>& stored,
                            const std::optional<nlohmann::ordered_json>& given);

} // namespace vemlok::test
