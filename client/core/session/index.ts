// Session, identity and workspaces.
export * from './identity'
export { can, canEdit, managesCatalog, LEGACY_ROLE_PRESETS, DEFAULT_EDIT_KEY, type OwnedRecord } from './permissions'
export { useIdentityStore } from './identityStore'
export {
  createStartupController,
  provideStartupController,
  useStartupController,
  type InitializeOptions,
  type StartupController,
  type StartupOperations,
  type StartupPhase,
  type StartupState,
} from './startup'
export { createSessionExpiry, listenForSessionExpiry, type SessionExpiryOptions } from './expiry'
export { useWorkspaceSwitch, provideWorkspaceNavigation, SWITCH_TEXTS, type WorkspaceNavigation } from './workspaces'
export { usePublicProfile, DEFAULT_PLATFORM_NAME } from './publicProfile'
export { isPublicScreen, SIGN_IN_SCREENS, STARTUP_STEPS, STEP_DWELL_MS, ERROR_RETRY_MS } from './screens'
export {
  fetchIdentity,
  fetchIdentityQuietly,
  fetchWorkspaces,
  enterWorkspace,
  logout,
  fetchPlatformProfile,
  type WorkspaceEntry,
  type PlatformProfile,
} from './api'
export { default as StartupScreen } from './StartupScreen.vue'
export { default as WorkspaceSwitchButton } from './WorkspaceSwitchButton.vue'
export { default as TenantSwitcher } from './TenantSwitcher.vue'
