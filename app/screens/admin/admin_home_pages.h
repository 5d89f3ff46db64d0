#pragma once
// The screens the super administrator's home opens from its gym list, one factory each.

#include <QWidget>
#include <optional>

#include "app/models/tenant_model.h"

namespace torvel {

// The gym's details (pushed with the card's gym record).
QWidget* buildTenantDetailsPage(const models::TenantModel& tenant);
// The gym form: editing the card's gym, or creating a gym when no record is given.
QWidget* buildAddTenantPage(const std::optional<models::TenantModel>& tenant = std::nullopt);

}  // namespace torvel
