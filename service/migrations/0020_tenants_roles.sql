-- Tenant management and the role editors of both workspaces.

-- Tenant roles: where a role copied from a default role came from, and when it last changed.
ALTER TABLE tenant_roles ADD COLUMN source_default_id TEXT NOT NULL DEFAULT '';
ALTER TABLE tenant_roles ADD COLUMN updated_at BIGINT NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX tenant_roles_name ON tenant_roles (tenant_id, name);

-- Platform roles: system_role is set on roles that only the super administrator may change.
ALTER TABLE platform_roles ADD COLUMN system_role TEXT NOT NULL DEFAULT '';
ALTER TABLE platform_roles ADD COLUMN updated_at BIGINT NOT NULL DEFAULT 0;
CREATE UNIQUE INDEX platform_roles_name ON platform_roles (name);

-- Binding codes are handed to the customer-service system, so two tenants never share one.
CREATE UNIQUE INDEX tenants_binding_code ON tenants (binding_code) WHERE binding_code <> '';

-- Bumped by every change to roles, scopes, memberships and tenants; signed-in identities are cached under it.
INSERT INTO counters (name, value) VALUES ('access_version', 0);
