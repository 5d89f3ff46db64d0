/*
 * Converts between a tenant document and TenantModel. fromMap reads each key through a
 * DocumentReader named "TenantModel", using defaults for absent flags, quotas and counters. toMap
 * writes all the fields back. toEditMap starts from toMap and drops the creation time and the six
 * quota and counter keys.
 */
#include "app/models/tenant_model.h"

#include "app/models/document_keys.h"
#include "app/models/document_reader.h"
#include "app/models/iso_date.h"

namespace torvel::models {

using platform::engine::EncodableMap;
using platform::engine::EncodableValue;
namespace tenant_key = tenant_keys;

TenantModel TenantModel::fromMap(const EncodableMap& map, const QString& id) {
    const DocumentReader read("TenantModel", map);
    TenantModel tenant;
    tenant.id = id;
    tenant.ownerName = read.text(tenant_key::kOwnerName);
    tenant.email = read.text(tenant_key::kEmail);
    tenant.phone = read.text(tenant_key::kPhone);
    // Older documents name the gym under businessName.
    tenant.brandName =
        read.value(tenant_key::kBrandName) ? read.text(tenant_key::kBrandName) : read.text(tenant_key::kBusinessName);
    tenant.type = read.text(tenant_key::kType, QString::fromLatin1(defaults::kTenantType));
    tenant.branches = read.textList(tenant_key::kBranches);
    tenant.createdAt = read.requiredDate(tenant_key::kCreatedAt);
    tenant.isActive = read.flag(tenant_key::kIsActive, defaults::kFlag);
    tenant.canSendMessages = read.flag(tenant_key::kCanSendMessages, defaults::kFlag);
    tenant.hasWorkouts = read.flag(tenant_key::kHasWorkouts, defaults::kFlag);
    tenant.hasDiets = read.flag(tenant_key::kHasDiets, defaults::kFlag);
    tenant.hasSupplements = read.flag(tenant_key::kHasSupplements, defaults::kFlag);
    // Quotas and counters must be stored as whole numbers; a stored real throws, unlike a player's
    // age.
    tenant.maxWorkouts = read.integer(tenant_key::kMaxWorkouts, defaults::kQuota);
    tenant.usedWorkouts = read.integer(tenant_key::kUsedWorkouts, defaults::kCounter);
    tenant.maxDiets = read.integer(tenant_key::kMaxDiets, defaults::kQuota);
    tenant.usedDiets = read.integer(tenant_key::kUsedDiets, defaults::kCounter);
    tenant.maxSupplements = read.integer(tenant_key::kMaxSupplements, defaults::kQuota);
    tenant.usedSupplements = read.integer(tenant_key::kUsedSupplements, defaults::kCounter);
    // Absent colours and logo stay empty optionals, and toMap writes them back as null.
    tenant.logoUrl = read.optionalText(tenant_key::kLogoUrl);
    tenant.primaryColor = read.optionalText(tenant_key::kPrimaryColor);
    tenant.cardColor = read.optionalText(tenant_key::kCardColor);
    tenant.backgroundColor = read.optionalText(tenant_key::kBackgroundColor);
    tenant.textColor = read.optionalText(tenant_key::kTextColor);
    tenant.subTextColor = read.optionalText(tenant_key::kSubTextColor);
    tenant.allowedCrmBranches = read.textList(tenant_key::kAllowedCrmBranches);
    return tenant;
}

EncodableMap TenantModel::toMap() const {
    // createdAt goes through toIsoText, which throws for an invalid date-time.
    return EncodableMap{
        {tenant_key::kOwnerName, encodeText(ownerName)},
        {tenant_key::kEmail, encodeText(email)},
        {tenant_key::kPhone, encodeText(phone)},
        {tenant_key::kBrandName, encodeText(brandName)},
        {tenant_key::kType, encodeText(type)},
        {tenant_key::kBranches, encodeTextList(branches)},
        {tenant_key::kCreatedAt, encodeText(toIsoText(createdAt))},
        {tenant_key::kIsActive, isActive},
        {tenant_key::kCanSendMessages, canSendMessages},
        {tenant_key::kHasWorkouts, hasWorkouts},
        {tenant_key::kHasDiets, hasDiets},
        {tenant_key::kHasSupplements, hasSupplements},
        {tenant_key::kMaxWorkouts, std::int64_t{maxWorkouts}},
        {tenant_key::kUsedWorkouts, std::int64_t{usedWorkouts}},
        {tenant_key::kMaxDiets, std::int64_t{maxDiets}},
        {tenant_key::kUsedDiets, std::int64_t{usedDiets}},
        {tenant_key::kMaxSupplements, std::int64_t{maxSupplements}},
        {tenant_key::kUsedSupplements, std::int64_t{usedSupplements}},
        {tenant_key::kLogoUrl, encodeOptionalText(logoUrl)},
        {tenant_key::kPrimaryColor, encodeOptionalText(primaryColor)},
        {tenant_key::kCardColor, encodeOptionalText(cardColor)},
        {tenant_key::kBackgroundColor, encodeOptionalText(backgroundColor)},
        {tenant_key::kTextColor, encodeOptionalText(textColor)},
        {tenant_key::kSubTextColor, encodeOptionalText(subTextColor)},
        {tenant_key::kAllowedCrmBranches, encodeTextList(allowedCrmBranches)},
    };
}

EncodableMap TenantModel::toEditMap() const {
    // toMap is still called first, so an invalid createdAt throws here even though that key is
    // then erased. Each key is erased by the same EncodableValue form that toMap inserted it
    // under.
    EncodableMap map = toMap();
    // The creation time stays as it was stored (its text may hold more digits or another form than the
    // one written back); quotas and counters change only through their own paths.
    for (const char* keptKey : {tenant_key::kCreatedAt, tenant_key::kMaxWorkouts, tenant_key::kUsedWorkouts, tenant_key::kMaxDiets,
                                tenant_key::kUsedDiets, tenant_key::kMaxSupplements, tenant_key::kUsedSupplements})
        map.erase(EncodableValue(keptKey));
    return map;
}

}  // namespace torvel::models
