#include "app/models/tenant_model.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/models/iso_date.h"

namespace torvel::models {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
namespace key = tenant_keys;

TenantModel TenantModel::fromMap(const EncodableMap& map, const QString& id) {
    const DocumentReader read("TenantModel", map);
    TenantModel tenant;
    tenant.id = id;
    tenant.ownerName = read.text(key::kOwnerName);
    tenant.email = read.text(key::kEmail);
    tenant.phone = read.text(key::kPhone);
    // Older documents name the gym under businessName.
    tenant.brandName =
        read.value(key::kBrandName) ? read.text(key::kBrandName) : read.text(key::kBusinessName);
    tenant.type = read.text(key::kType, QString::fromLatin1(defaults::kTenantType));
    tenant.branches = read.textList(key::kBranches);
    tenant.createdAt = read.requiredDate(key::kCreatedAt);
    tenant.isActive = read.flag(key::kIsActive, defaults::kFlag);
    tenant.canSendMessages = read.flag(key::kCanSendMessages, defaults::kFlag);
    tenant.hasWorkouts = read.flag(key::kHasWorkouts, defaults::kFlag);
    tenant.hasDiets = read.flag(key::kHasDiets, defaults::kFlag);
    tenant.hasSupplements = read.flag(key::kHasSupplements, defaults::kFlag);
    tenant.maxWorkouts = read.integer(key::kMaxWorkouts, defaults::kQuota);
    tenant.usedWorkouts = read.integer(key::kUsedWorkouts, defaults::kCounter);
    tenant.maxDiets = read.integer(key::kMaxDiets, defaults::kQuota);
    tenant.usedDiets = read.integer(key::kUsedDiets, defaults::kCounter);
    tenant.maxSupplements = read.integer(key::kMaxSupplements, defaults::kQuota);
    tenant.usedSupplements = read.integer(key::kUsedSupplements, defaults::kCounter);
    tenant.logoUrl = read.optionalText(key::kLogoUrl);
    tenant.primaryColor = read.optionalText(key::kPrimaryColor);
    tenant.cardColor = read.optionalText(key::kCardColor);
    tenant.backgroundColor = read.optionalText(key::kBackgroundColor);
    tenant.textColor = read.optionalText(key::kTextColor);
    tenant.subTextColor = read.optionalText(key::kSubTextColor);
    tenant.allowedCrmBranches = read.textList(key::kAllowedCrmBranches);
    return tenant;
}

EncodableMap TenantModel::toMap() const {
    return EncodableMap{
        {key::kOwnerName, encodeText(ownerName)},
        {key::kEmail, encodeText(email)},
        {key::kPhone, encodeText(phone)},
        {key::kBrandName, encodeText(brandName)},
        {key::kType, encodeText(type)},
        {key::kBranches, encodeTextList(branches)},
        {key::kCreatedAt, encodeText(toIsoText(createdAt))},
        {key::kIsActive, isActive},
        {key::kCanSendMessages, canSendMessages},
        {key::kHasWorkouts, hasWorkouts},
        {key::kHasDiets, hasDiets},
        {key::kHasSupplements, hasSupplements},
        {key::kMaxWorkouts, std::int64_t{maxWorkouts}},
        {key::kUsedWorkouts, std::int64_t{usedWorkouts}},
        {key::kMaxDiets, std::int64_t{maxDiets}},
        {key::kUsedDiets, std::int64_t{usedDiets}},
        {key::kMaxSupplements, std::int64_t{maxSupplements}},
        {key::kUsedSupplements, std::int64_t{usedSupplements}},
        {key::kLogoUrl, encodeOptionalText(logoUrl)},
        {key::kPrimaryColor, encodeOptionalText(primaryColor)},
        {key::kCardColor, encodeOptionalText(cardColor)},
        {key::kBackgroundColor, encodeOptionalText(backgroundColor)},
        {key::kTextColor, encodeOptionalText(textColor)},
        {key::kSubTextColor, encodeOptionalText(subTextColor)},
        {key::kAllowedCrmBranches, encodeTextList(allowedCrmBranches)},
    };
}

EncodableMap TenantModel::toEditMap() const {
    EncodableMap map = toMap();
    // The creation time stays as it was stored (its text may hold more digits or another form than the
    // one written back); quotas and counters change only through their own paths.
    for (const char* keptKey : {key::kCreatedAt, key::kMaxWorkouts, key::kUsedWorkouts, key::kMaxDiets,
                                key::kUsedDiets, key::kMaxSupplements, key::kUsedSupplements})
        map.erase(EncodableValue(keptKey));
    return map;
}

}  // namespace torvel::models
