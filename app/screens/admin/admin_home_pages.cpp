/*
 * Factories for the administrator home that return new, parentless screen widgets: a gym's
 * details, and the gym form for editing or creating.
 */
#include "app/screens/admin/admin_home_pages.h"
#include "app/screens/admin/add_tenant_screen.h"
#include "app/screens/admin/tenant_details_screen.h"

namespace torvel {

QWidget* buildTenantDetailsPage(const models::TenantModel& tenant) {
    return new TenantDetailsScreen(tenant);
}

QWidget* buildAddTenantPage(const std::optional<models::TenantModel>& tenant) {
    return new AddTenantScreen(tenant);
}

}  // namespace torvel
